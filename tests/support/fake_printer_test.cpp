// The fake printer stream: what it takes under a byte budget and per-call
// limits, what it records of each write call, and how offered_once tells a
// writer's retry from a new write.
#include "support/fake_printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One row of the table: the limits, the writes and the expected results. The full offered text has
// no field because the test builds it by joining the writes.
struct take_case {
  const char* name;
  size_t byte_budget;
  std::vector<size_t> takes;
  std::vector<std::string> writes;  // each an fwrite on stdout
  std::string taken;
  std::string offered_once;
};

TEST(fake_printer, takes_what_budget_and_call_limits_allow_and_records_every_call) {
  // In the last case ABC meets a call limit of 5 but a budget of 2, so AB is taken. C finds no
  // room and takes nothing, yet it matches the rest of ABC and counts as a retry. D differs from
  // the refused C, so offered_once gives ABCD.
  const take_case cases[] = {
      {"takes_everything", SIZE_MAX, {}, {"AB", "CD"}, "ABCD", "ABCD"},
      {"budget_ends_inside_a_write", 3, {}, {"AB", "CD", "EF"}, "ABC", "ABCDEF"},
      {"budget_of_nothing", 0, {}, {"AB", "AB"}, "", "AB"},
      {"call_limits_then_all", SIZE_MAX, {1, 0}, {"AB", "B", "B"}, "AB", "AB"},
      {"the_same_bytes_again_after_a_whole_write_are_a_new_write", SIZE_MAX, {}, {"AB", "AB"}, "ABAB", "ABAB"},
      {"budget_and_call_limit_together", 2, {5, 1}, {"ABC", "C", "D"}, "AB", "ABCD"},
  };
  for (const take_case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_printer printer;
    printer.byte_budget = c.byte_budget;
    printer.takes = c.takes;
    std::vector<size_t> calls_seen;
    // The callback raises write_calls before it runs this hook, so the first call records 1.
    printer.during_write = [&printer, &calls_seen] { calls_seen.push_back(printer.write_calls); };
    {
      printer_stream_swap swap(printer);
      for (const std::string& piece : c.writes) std::fwrite(piece.data(), 1, piece.size(), stdout);
    }
    EXPECT_EQ(c.writes.size(), printer.write_calls);
    EXPECT_EQ(c.taken, printer.taken);
    std::string all;
    for (const std::string& piece : c.writes) all += piece;
    EXPECT_EQ(all, printer.offered);
    EXPECT_EQ(c.offered_once, offered_once(printer));
    // Stops the test here on a wrong count, because the loop below indexes writes and calls_seen,
    // which each gain one entry per call.
    ASSERT_EQ(c.writes.size(), printer.writes.size());
    size_t taken = 0;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(c.writes[i], printer.writes[i].offered) << "call " << i;
      EXPECT_EQ(i + 1, calls_seen[i]) << "the hook runs inside call " << i << ", counted";
      taken += printer.writes[i].taken;
    }
    EXPECT_EQ(printer.taken.size(), taken);
  }
}

}  // namespace
