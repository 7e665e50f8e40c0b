// The output channel: unit conversion, the printer-stream writes with their
// retries, the message log, and the cancellation point that follows every
// write.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/channel.h"
#include "output/printer_commands.h"
#include "support/byte_compare.h"
#include "support/fake_printer.h"
#include "support/printer_bytes.h"
#include "support/test_job.h"

namespace {

struct conversion_case {
  const char* name;
  uint32_t value;
  uint32_t from;
  uint32_t to;
  uint32_t expected;
};

// value x to / from, halves rounded up, for every 32-bit input.
TEST(convert_units, rounds_to_nearest_with_halves_up) {
  const conversion_case cases[] = {
      {"half_goes_up", 5, 3600, 360, 1},
      {"below_half_goes_down", 4, 3600, 360, 0},
      {"one_and_four_tenths", 14, 3600, 360, 1},
      {"one_and_a_half_goes_up", 15, 3600, 360, 2},
      {"doubling", 1, 180, 360, 2},
      {"doubling_three", 3, 180, 360, 6},
      {"halving_odd_goes_up", 3, 360, 180, 2},
      {"quarter_goes_down", 1, 720, 180, 0},
      {"zero_value", 0, 3600, 360, 0},
      {"zero_from_never_divides", 5, 0, 360, 0},
      {"zero_to", 5, 3600, 0, 0},
      // Past 429,496,729 for value x to, ten times the product no longer
      // fits in 32 bits: a page over 331 inches long still converts exactly.
      {"page_length_past_331_inches", 1193047, 3600, 360, 119305},
      {"largest_value_kept", 4294967295u, 1, 1, 4294967295u},
      {"largest_value_halved_goes_up", 4294967295u, 2, 1, 2147483648u},
      // Products near 2^64: rounding must not need ten times the product.
      {"largest_everything", 4294967295u, 4294967295u, 4294967295u, 4294967295u},
      {"largest_scaled_down_by_one", 4294967295u, 4294967295u, 4294967294u, 4294967294u},
      {"large_product_rounds_up", 4000000000u, 3500000000u, 3000000000u, 3428571429u},
  };
  for (const conversion_case& row : cases)
    EXPECT_EQ(row.expected, convert_units(row.value, row.from, row.to))
        << row.name << ": (" << row.value << ", " << row.from << ", " << row.to << ")";
}

struct partial_write_case {
  const char* name;
  uint32_t count;              // bytes handed to write_bytes
  std::vector<size_t> takes;   // the most bytes each write call takes; then all
  int expected_result;
  size_t expected_calls;
};

// The bytes the stream does not take are offered again, from the first one
// not taken, three attempts in all.
TEST(write_bytes, offers_the_rest_again_up_to_three_times) {
  const partial_write_case cases[] = {
      {"taken_at_once", 6, {}, 0, 1},
      {"second_attempt_takes_the_rest", 6, {4}, 0, 2},
      {"three_partial_attempts_suffice", 6, {2, 2, 2}, 0, 3},
      {"an_attempt_taking_nothing_counts", 6, {0, 3, 3}, 0, 3},
      {"three_attempts_fall_short", 7, {2, 2, 2, 2}, -1, 3},
      {"stream_takes_nothing", 4, {0, 0, 0, 0}, -1, 3},
  };
  const std::string data = "ABCDEFG";
  for (const partial_write_case& row : cases) {
    fake_printer printer;
    job_context job = test_job();
    printer.takes = row.takes;
    int result;
    {
      printer_stream_swap swap(printer);
      result = write_bytes(&job, data.data(), row.count);
    }
    EXPECT_EQ(row.expected_result, result) << row.name;
    EXPECT_EQ(row.expected_calls, printer.write_calls) << row.name;
    size_t offered_at_most = 0;
    for (size_t i = 0; i < row.expected_calls; ++i)
      offered_at_most += i < row.takes.size() ? row.takes[i] : row.count;
    EXPECT_EQ(data.substr(0, std::min<size_t>(row.count, offered_at_most)), printer.taken) << row.name;
  }
}

// Nothing to write is no write at all, even on a stream that takes nothing.
TEST(write_bytes, missing_bytes_or_count_zero_write_nothing) {
  fake_printer printer;
  job_context job = test_job();
  printer.takes = {0, 0, 0};
  const unsigned char byte = 0x0C;
  int missing_bytes, zero_count;
  {
    printer_stream_swap swap(printer);
    missing_bytes = write_bytes(&job, nullptr, 5);
    zero_count = write_bytes(&job, &byte, 0);
  }
  EXPECT_EQ(0, missing_bytes);
  EXPECT_EQ(0, zero_count);
  EXPECT_EQ(0u, printer.write_calls);
}

// stdio reports a failed flush only through the stream's error indicator,
// having dropped the bytes it could not deliver: every later write of the
// job fails, though the stream takes its bytes.
TEST(write_bytes, stream_that_lost_bytes_fails_later_writes) {
  fake_printer printer;
  job_context job = test_job();
  printer.takes = {0, 0, 0};  // the first write is lost, the stream takes everything after
  const unsigned char first = 0x0D, second = 0x0C;
  int lost, after_bytes, after_command;
  {
    printer_stream_swap swap(printer);
    lost = write_bytes(&job, &first, 1);
    after_bytes = write_bytes(&job, &second, 1);
    after_command = write_command(&job, "%c%s", 0x1B, "@");
  }
  EXPECT_EQ(-1, lost);
  EXPECT_EQ(-1, after_bytes);
  EXPECT_EQ(-1, after_command);
  EXPECT_TRUE(same_bytes(form_feed() + reset(), printer.taken));
}

// A command is its control byte and letters, exactly; a missing format
// writes nothing; a stream that takes nothing fails the command.
TEST(write_command, writes_control_byte_and_letters) {
  const char* const no_format = nullptr;
  struct command_case {
    const char* name;
    const char* format;
    std::vector<size_t> takes;
    std::string expected_out;
    int expected_result;
  } cases[] = {
      {"feed_letters", "%c%s", {}, feed_command(), 0},
      {"letters_taken_in_two_offers", "%c%s", {1}, feed_command(), 0},
      {"three_offers_fall_short", "%c%s", {0, 0, 1}, feed_command().substr(0, 1), -1},
      {"missing_format", no_format, {0}, "", 0},
      {"stream_takes_nothing", "%c%s", {0, 0, 0}, "", -1},
  };
  for (const command_case& row : cases) {
    fake_printer printer;
    job_context job = test_job();
    printer.takes = row.takes;
    int result;
    {
      printer_stream_swap swap(printer);
      result = write_command(&job, row.format, 0x1B, "J");
    }
    EXPECT_EQ(row.expected_result, result) << row.name;
    EXPECT_TRUE(same_bytes(row.expected_out, printer.taken)) << row.name;
  }
}

// What log_message puts, through the filter's log sink, on a message stream
// that stands in for stderr.
std::string logged(message_level level, const char* format, int first, int second) {
  char* text = nullptr;
  size_t size = 0;
  FILE* messages = open_memstream(&text, &size);
  FILE* saved = stderr;
  stderr = messages;
  const job_context job = test_job();
  log_message(&job, "rastertodmpr", 1, "start_job", level, format, first, second);
  stderr = saved;
  fclose(messages);
  std::string result(text, size);
  free(text);
  return result;
}

// One message is the prefix and the formatted text, nothing else; without
// a format not even the prefix is written.
TEST(log_message, writes_prefix_then_text) {
  const char* const no_format = nullptr;
  EXPECT_EQ("ERROR: PAGESIZE ERROR.\n", logged(MESSAGE_ERROR, "PAGESIZE ERROR.\n", 0, 0));
  EXPECT_EQ("PAGE: 2 3\n", logged(MESSAGE_PAGE, "%d %d\n", 2, 3));
  EXPECT_EQ("", logged(MESSAGE_ERROR, no_format, 0, 0));
}

// A message longer than any line buffer arrives whole, prefix first.
TEST(log_message, a_long_message_is_not_cut) {
  const std::string value(5000, 'x');
  char* text = nullptr;
  size_t size = 0;
  FILE* messages = open_memstream(&text, &size);
  FILE* saved = stderr;
  stderr = messages;
  const job_context job = test_job();
  LOG_MESSAGE(&job, "overwrite_option_by_commandline_choice", MESSAGE_ERROR, "option key (%s) value (%s) error.\n",
              "DMQuality", value.c_str());
  stderr = saved;
  fclose(messages);
  std::string result(text, size);
  free(text);
  EXPECT_EQ("ERROR: option key (DMQuality) value (" + value + ") error.\n", result);
}

// allocate(0) allocates nothing (malloc(0) may return a pointer); release
// of nothing is harmless.
TEST(allocate, zero_bytes_give_no_buffer) {
  EXPECT_EQ(nullptr, allocate(0));
  release(nullptr);
}

// A cancel request that arrives while a command's letters are written is
// acted on only after its parameters are out: the cancellation's zero bytes
// must never become a command's parameters.
TEST(cancel_point, request_during_a_command_waits_for_its_parameters) {
  fake_printer printer;
  job_context job = test_job();
  allow_cancel(&job);
  printer.during_write = [&printer, &job] {
    if (printer.write_calls == 1) request_cancel(&job);
  };
  const unsigned char length_parameters[4] = {0x02, 0x00, 0x78, 0x0F};
  int result;
  {
    printer_stream_swap swap(printer);
    result = send_command(&job, command_page_length, length_parameters);  // ESC ( C: 11 inch page
    // Nothing more reaches the printer until the cancellation's tail.
    EXPECT_EQ(-1, write_bytes(&job, length_parameters, 1));
  }

  EXPECT_EQ(0, result);
  EXPECT_TRUE(job_cancelled(&job)) << "the request was not acted on at the write's end";
  const std::string whole_command = page_length(3960);
  EXPECT_TRUE(same_bytes(whole_command, printer.taken));
}

// A request counts only while a page prints: one made before allow_cancel
// or after ignore_cancel is dropped, never acted on later.
TEST(cancel_point, requests_outside_a_page_are_dropped) {
  job_context job = test_job();
  request_cancel(&job);
  allow_cancel(&job);
  EXPECT_FALSE(cancel_point(&job)) << "a request from before the page counted";
  request_cancel(&job);
  ignore_cancel(&job);
  allow_cancel(&job);
  EXPECT_FALSE(cancel_point(&job)) << "a request ignored at the page end counted";
  request_cancel(&job);
  EXPECT_TRUE(cancel_point(&job));
  EXPECT_TRUE(cancel_point(&job)) << "a cancelled job stays cancelled";
}

}  // namespace
