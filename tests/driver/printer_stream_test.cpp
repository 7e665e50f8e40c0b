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

#include <cstring>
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
  // What makes the write that fails.
  enum failing_call { another_write, the_flush, a_room, a_commit };
  const struct {
    const char* name;
    size_t first;   // offered first: fills the pipe, the rest is held
    size_t second;  // offered next (another_write), or asked for as room (a_room, a_commit)
    failing_call call;
  } cases[] = {
      {"lost_in_a_write_that_outgrows_the_buffer", 5000, 4000, another_write},
      {"lost_in_a_flush", 5000, 0, the_flush},
      {"lost_in_a_write_larger_than_the_buffer", 4096, 9000, another_write},
      // The room needs the held bytes written out first.
      {"lost_in_making_room", 6000, printer_stream_buffer_bytes, a_room},
      // The commit fills the capacity (2048 bytes: half the pipe).
      {"lost_in_a_commit_that_fills_the_capacity", 6000, 2048, a_commit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(0, pipe2(ends, O_CLOEXEC | O_NONBLOCK));
    ASSERT_EQ(4096, fcntl(ends[1], F_SETPIPE_SZ, 4096));
    printer_stream stream;
    init_printer_stream(&stream, ends[1]);
    const printer_sink sink = printer_stream_sink(&stream);
    const size_t offered_count = c.first + (c.call == another_write ? c.second : 0);
    const std::string offered = numbered_bytes(offered_count, 0);

    // The first bytes fill the pipe or the buffer; the next write, the
    // flush, the room or the commit finds the pipe full.
    EXPECT_EQ(c.first, offer(sink, offered.substr(0, c.first)));
    EXPECT_FALSE(sink.lost(sink.context));
    switch (c.call) {
      case another_write:
        EXPECT_LT(offer(sink, offered.substr(c.first)), c.second);
        break;
      case the_flush:
        EXPECT_EQ(-1, sink.flush(sink.context));
        break;
      case a_room:
        EXPECT_EQ(nullptr, sink.room(sink.context, c.second));
        break;
      case a_commit: {
        unsigned char* room = sink.room(sink.context, c.second);
        ASSERT_NE(nullptr, room);
        memset(room, 0x5A, c.second);
        EXPECT_EQ(0u, sink.commit(sink.context, c.second));
        break;
      }
    }
    EXPECT_TRUE(sink.lost(sink.context));

    // The printer has taken what was written before the failure: a prefix
    // of the stream. Now it could take more, but the stream stays lost.
    const std::string taken = drain(ends[0]);
    EXPECT_EQ(offered.substr(0, taken.size()), taken);
    EXPECT_LT(taken.size(), offered.size());
    EXPECT_EQ(0u, offer(sink, numbered_bytes(10, offered.size())));
    EXPECT_EQ(nullptr, sink.room(sink.context, 16));
    EXPECT_EQ(0u, sink.commit(sink.context, 10));
    EXPECT_EQ(-1, sink.flush(sink.context));
    EXPECT_EQ(-1, flush_printer_stream(&stream));
    EXPECT_TRUE(sink.lost(sink.context));
    EXPECT_EQ("", drain(ends[0])) << "bytes reached the printer after lost ones";
    close(ends[0]);
    close(ends[1]);
  }
}

}  // namespace

namespace {

// Builds bytes in the stream's room and commits them, as the band encoder
// does with a bit image; returns the room (nullptr: none given).
unsigned char* build_in_room(const printer_sink& sink, const std::string& bytes) {
  unsigned char* room = sink.room(sink.context, bytes.size());
  if (room == nullptr) return nullptr;
  memcpy(room, bytes.data(), bytes.size());
  EXPECT_EQ(bytes.size(), sink.commit(sink.context, bytes.size()));
  return room;
}

}  // namespace

// Bytes built in the room land in the stream where a write of them would
// have put them: after the bytes held before, before the ones written
// after, whether the room lay after held bytes, reached past the capacity
// (a pipe's), or had to be made by writing out what was held; a room
// larger than the buffer is refused without harm.
TEST(printer_stream, bytes_built_in_the_room_keep_their_place) {
  int ends[2];
  ASSERT_EQ(0, pipe2(ends, O_CLOEXEC));
  ASSERT_EQ(262144, fcntl(ends[1], F_SETPIPE_SZ, 262144));  // takes the whole test without a reader
  printer_stream stream;
  init_printer_stream(&stream, ends[1]);
  const printer_sink sink = printer_stream_sink(&stream);
  const size_t capacity = stream.capacity;
  ASSERT_EQ(printer_stream_buffer_bytes, capacity);  // half the pipe is more than the buffer
  stream.capacity = capacity / 2;  // as on a pipe of a buffer's size
  const std::string all = numbered_bytes(4 * capacity, 0);
  size_t at = 0;
  auto next = [&](size_t count) {
    const std::string piece = all.substr(at, count);
    at += count;
    return piece;
  };
  EXPECT_EQ(100u, offer(sink, next(100)));
  EXPECT_EQ(stream.buffer + 100, build_in_room(sink, next(capacity / 4)));
  // Past the capacity: the capacity goes out, the rest moves to the start.
  EXPECT_EQ(stream.buffer + 100 + capacity / 4, build_in_room(sink, next(capacity / 4)));
  EXPECT_EQ(100u, stream.held);
  // No room after the held bytes: they go out first.
  EXPECT_EQ(stream.buffer, build_in_room(sink, next(capacity - 50)));
  EXPECT_EQ(nullptr, sink.room(sink.context, capacity + 1));
  EXPECT_FALSE(sink.lost(sink.context));
  EXPECT_EQ(capacity / 4, offer(sink, next(capacity / 4)));
  EXPECT_EQ(0, sink.flush(sink.context));
  close(ends[1]);
  std::string got;
  char block[8192];
  ssize_t n;
  while ((n = read(ends[0], block, sizeof block)) > 0) got.append(block, static_cast<size_t>(n));
  close(ends[0]);
  EXPECT_EQ(all.substr(0, at), got);
}
