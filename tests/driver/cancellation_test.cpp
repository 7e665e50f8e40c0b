// Cancellation by SIGTERM, with the filter run as a process and the signal
// sent once something the filter has done shows where it is: its stdin
// drained, a page's progress message, a page's last byte on stdout, its
// stdout pipe full. Each expected result holds whether the filter acts on
// the signal at once or only after it has gone on to its next wait.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "dmpr-preview/stream_parser.h"
#include "support/byte_compare.h"
#include "support/filter_runner.h"
#include "support/job_runs.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

namespace {

// Success when the stream is made of whole commands and ends with a whole
// cancellation tail: no command was split by the cancellation, and a begun
// bit image was completed to its announced length.
::testing::AssertionResult whole_commands_then_cancel_tail(const std::string& out, parsed_stream& stream) {
  diagnostic_list diagnostics;
  int result = parse_stream(reinterpret_cast<const unsigned char*>(out.data()), out.size(), stream, diagnostics);
  if (result != 0) {
    const diagnostic* error = first_diagnostic(diagnostics, DIAGNOSTIC_ERROR);
    return ::testing::AssertionFailure() << "not whole commands at byte " << (error ? error->offset : 0) << ": "
                                         << (error ? error->text : "?") << "\nstream: " << hex(out);
  }
  if (!stream.cancelled) return ::testing::AssertionFailure() << "no cancellation tail; stream: " << hex(out);
  if (out.size() < cancel_tail().size() || out.compare(out.size() - cancel_tail().size(), std::string::npos,
                                                       cancel_tail()) != 0)
    return ::testing::AssertionFailure() << "the stream does not end with 16 zeros, FF, ESC @, CR";
  return ::testing::AssertionSuccess();
}

// Whether SIGTERM is ignored, caught or left at its default in the child.
enum class sigterm_state { default_action, ignored, caught };

sigterm_state child_sigterm_state(const filter_process& child) {
  signal_masks masks;
  if (child.read_signal_masks(masks) != 0) return sigterm_state::default_action;
  if (in_mask(masks.ignored, SIGTERM)) return sigterm_state::ignored;
  if (in_mask(masks.caught, SIGTERM)) return sigterm_state::caught;
  return sigterm_state::default_action;
}

// Before the first page header has been read the filter keeps the SIGTERM
// disposition it inherited: the default ends the process with nothing of
// ours written; an inherited "ignore" lets the job run to its end.
TEST(cancellation, before_the_first_page_the_inherited_disposition_rules) {
  const std::string stream = raster_stream({small_page()});
  const std::string first_part = raster_stream({small_page()}, cut_inside_header(0, 100));
  for (bool inherited_ignore : {false, true}) {
    SCOPED_TRACE(inherited_ignore ? "inherited ignore" : "inherited default");
    run_request request = standard_request(first_part);
    if (inherited_ignore) request.ignored_signals = {SIGTERM};
    filter_process child;
    ASSERT_EQ(0, child.start(request));
    // All read, and the header cut: before the first page, whatever it does.
    ASSERT_EQ(0, child.wait_until_stdin_drained());
    EXPECT_EQ(inherited_ignore ? sigterm_state::ignored : sigterm_state::default_action,
              child_sigterm_state(child));
    child.send_signal(SIGTERM);
    if (inherited_ignore) child.write_stdin(stream.substr(first_part.size()));
    child.close_stdin();
    filter_run run = child.wait();
    if (inherited_ignore) {
      EXPECT_EQ(0, run.exit_status) << describe(run);
      EXPECT_EQ((std::vector<std::string>{"PAGE: 1 1", "INFO: Ready to print."}), job_messages(run));
      EXPECT_TRUE(same_bytes(letter_setup() + form_feed() + job_end(), run.out));
    } else {
      EXPECT_EQ(SIGTERM, run.term_signal) << describe(run);
      EXPECT_EQ("", run.err);
      EXPECT_EQ("", run.out);
    }
  }
}

// From the end of a page until the next page starts SIGTERM is ignored and
// lost: the job goes on and prints every page. The page's form feed is
// flushed after SIGTERM is set to be ignored, and the next page cannot start
// without more input, so once that byte has come the signal is sent between
// pages.
TEST(cancellation, sigterm_between_pages_is_ignored) {
  const std::string stream = raster_stream({small_page(), small_page()});
  struct {
    const char* name;
    std::string first_part;  // given before the signal; the filter waits for more
    std::string out_before;  // sent by then, up to the last page's form feed
  } cases[] = {
      {"while_the_next_header_is_read", raster_stream({small_page(), small_page()}, cut_inside_header(1, 100)),
       letter_setup() + form_feed()},
      {"after_the_last_page", stream, letter_setup() + form_feed() + carriage_return() + form_feed()},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    filter_process child;
    ASSERT_EQ(0, child.start(standard_request(row.first_part)));
    ASSERT_EQ(0, child.wait_until_stdin_drained());
    ASSERT_EQ(0, child.wait_until_stdout_holds(row.out_before.size()));
    EXPECT_TRUE(same_bytes(row.out_before, child.stdout_so_far()));
    EXPECT_EQ(sigterm_state::ignored, child_sigterm_state(child));
    child.send_signal(SIGTERM);
    child.write_stdin(stream.substr(row.first_part.size()));
    child.close_stdin();
    filter_run run = child.wait();
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_EQ((std::vector<std::string>{"PAGE: 1 1", "PAGE: 2 1", "INFO: Ready to print."}), job_messages(run));
    EXPECT_TRUE(same_bytes(letter_setup() + form_feed() + carriage_return() + form_feed() + job_end(), run.out));
  }
}

// A SIGTERM while the filter waits for the rest of a page cancels the job at
// once, without more input (stdin stays open): the cancellation tail right
// after what the page had sent, exit status 0, and no message after the
// page's own. The signal goes once the page has said it started and the
// filter has read all it was given: the page's lines so far are blank and
// send nothing, so the stream is the same whether the filter acts on the
// signal between two of those lines or in its wait for the next.
TEST(cancellation, sigterm_while_a_page_waits_for_raster_input) {
  struct {
    const char* name;
    std::string first_part;  // given before the signal; stdin is never closed
    std::string options;
    int page_number;  // the page that waits
    std::string out;
    std::vector<std::string> messages;
  } cases[] = {
      {"first_page", raster_stream({small_page()}, cut_after_lines(0, 10)), "", 1, letter_setup() + cancel_tail(),
       {"PAGE: 1 1"}},
      {"first_page_after_exit_packet", raster_stream({small_page()}, cut_after_lines(0, 10)), "DMPackMode=Auto", 1,
       exit_packet() + letter_setup() + cancel_tail(), {"PAGE: 1 1"}},
      {"second_page", raster_stream({small_page(), small_page()}, cut_after_lines(1, 10, 3)), "", 2,
       letter_setup() + form_feed() + carriage_return() + cancel_tail(), {"PAGE: 1 1", "PAGE: 2 1"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    filter_process child;
    ASSERT_EQ(0, child.start(standard_request(row.first_part, row.options)));
    ASSERT_EQ(0, child.wait_for_err_line(page_started_line(row.page_number)));
    ASSERT_EQ(0, child.wait_until_stdin_drained());
    EXPECT_EQ(sigterm_state::caught, child_sigterm_state(child));
    child.send_signal(SIGTERM);
    filter_run run = child.wait();
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_EQ(row.messages, job_messages(run));
    EXPECT_TRUE(same_bytes(row.out, run.out));
  }
}

// A SIGTERM while the filter is blocked writing bands to a printer that does
// not read: once the write returns, the job is cancelled. The stream holds
// only whole commands (a begun bit image completed with zero bytes), then
// the tail; fewer bands than the page has; no message after the page's.
// The signal goes once the 4096-byte pipe is full: on a pipe the filter
// writes whole buffers of half the pipe (2048 bytes), so it can put no
// more than one buffer and one band more into the stream before it must
// wait for the test to read.
TEST(cancellation, sigterm_while_blocked_on_a_slow_printer) {
  struct {
    const char* name;
    test_page page;
    unsigned bands;  // bands of the whole page
  } cases[] = {
      // Each band's data (4320 bytes) is more than the buffer.
      {"wide_bands_24_dot", random_page(1440, 240, 7, 0.5), 10},
      // Many small writes: the block may come in any command.
      {"narrow_bands_24_dot", random_page(150, 24 * 60, 8, 0.3), 60},
      {"wide_bands_48_dot", random_page(1000, 480, 9, 0.5, 360, 360, 48), 10},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    filter_process child;
    child.set_stdout_pipe_size(4096);
    ASSERT_EQ(0, child.start(standard_request(raster_stream({row.page}))));
    child.close_stdin();
    ASSERT_EQ(0, child.wait_until_stdout_full());
    child.send_signal(SIGTERM);
    filter_run run = child.wait();
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_EQ(std::vector<std::string>{"PAGE: 1 1"}, job_messages(run));
    parsed_stream stream;
    EXPECT_TRUE(whole_commands_then_cancel_tail(run.out, stream));
    EXPECT_EQ(0u, run.out.rfind(letter_setup(), 0)) << "the stream does not start with the set-up";
    unsigned bit_images = 0;
    for (const stream_item& item : stream.items)
      bit_images += item.kind == ITEM_COMMAND && run.out.compare(item.offset, 2, bit_image_command()) == 0 ? 1 : 0;
    EXPECT_GT(bit_images, 0u);
    EXPECT_LT(bit_images, row.bands) << "the job was not cancelled before the page's end";
  }
}

}  // namespace
