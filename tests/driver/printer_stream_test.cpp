// The filter's printer stream on a pipe that fails a write and then could
// take bytes again: a non-blocking pipe of 4096 bytes that nobody reads
// refuses the write that finds it full, and takes bytes again once the
// test has drained it. Whatever the stream held or was offered when the
// write failed is lost, so nothing after it may reach the printer: the
// printer would print the stream with a gap. Every later write takes
// nothing and every flush fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "filter_sinks.h"

namespace {

// Offers the whole of bytes to the sink once; returns how many it took.
size_t offer(const printer_sink& sink, const std::string& bytes) {
  return sink.write(sink.context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Everything the pipe holds now.
std::string drain(int read_end) {
  std::string got;
  char block[8192];
  ssize_t n;
  while ((n = read(read_end, block, sizeof block)) > 0) got.append(block, static_cast<size_t>(n));
  return got;
}

// Bytes that tell their place in the stream.
std::string numbered_bytes(size_t count, size_t first) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((first + i) * 7 % 251);
  return bytes;
}

TEST(printer_stream, nothing_after_a_lost_write_reaches_the_printer) {
  const struct {
    const char* name;
    size_t first;   // offered first: fills the pipe, the rest is held
    size_t second;  // offered next, or 0
    bool flush;     // the failing write is the flush's
  } cases[] = {
      {"lost_in_a_write_that_outgrows_the_buffer", 5000, 4000, false},
      {"lost_in_a_flush", 5000, 0, true},
      {"lost_in_a_write_larger_than_the_buffer", 4096, 9000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(0, pipe2(ends, O_CLOEXEC | O_NONBLOCK));
    ASSERT_EQ(4096, fcntl(ends[1], F_SETPIPE_SZ, 4096));
    printer_stream stream;
    init_printer_stream(&stream, ends[1]);
    const printer_sink sink = printer_stream_sink(&stream);
    const std::string offered = numbered_bytes(c.first + c.second, 0);

    // The first bytes fill the pipe or the buffer; the next write or the
    // flush finds the pipe full.
    EXPECT_EQ(c.first, offer(sink, offered.substr(0, c.first)));
    EXPECT_FALSE(sink.lost(sink.context));
    if (c.second > 0) {
      EXPECT_LT(offer(sink, offered.substr(c.first)), c.second);
    }
    if (c.flush) {
      EXPECT_EQ(-1, sink.flush(sink.context));
    }
    EXPECT_TRUE(sink.lost(sink.context));

    // The printer has taken what was written before the failure: a prefix
    // of the stream. Now it could take more, but the stream stays lost.
    const std::string taken = drain(ends[0]);
    EXPECT_EQ(offered.substr(0, taken.size()), taken);
    EXPECT_LT(taken.size(), offered.size());
    EXPECT_EQ(0u, offer(sink, numbered_bytes(10, offered.size())));
    EXPECT_EQ(-1, sink.flush(sink.context));
    EXPECT_EQ(-1, flush_printer_stream(&stream));
    EXPECT_TRUE(sink.lost(sink.context));
    EXPECT_EQ("", drain(ends[0])) << "bytes reached the printer after lost ones";
    close(ends[0]);
    close(ends[1]);
  }
}

}  // namespace
