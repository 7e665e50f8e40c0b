// The process runner, on the fake filter: argument and environment set-up,
// capture, stdout modes, signals, blocking and the timeout.
#include "support/filter_runner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

// A request for the fake filter in one of its modes.
run_request fake(const std::string& mode)
{
    run_request request;
    request.program = FAKE_FILTER_PATH;
    request.env = {"FAKE_FILTER_MODE=" + mode};
    return request;
}

// The fake filter in a mode, saying on stderr where it waits.
run_request fake_saying_waits(const std::string& mode)
{
    run_request request = fake(mode);
    request.env.push_back("FAKE_FILTER_SAY_WAITS=1");
    return request;
}

// Big enough to need many pipe refills in both directions.
std::string large_input()
{
    std::string data(3 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>(i * 7 + i / 4096);
    return data;
}

} // namespace

TEST(filter_runner, builds_the_cups_command_line_and_environment)
{
    // The test process's own PPD must not leak into the child.
    setenv("PPD", "/from/the/test/process", 1);
    setenv("DMPR_RUNNER_GONE", "x", 1);

    struct args_case {
        const char* name;
        run_request request;
        std::string expected_out;
    } cases[] = {
        {"five_arguments_and_ppd", fake("args"), "1\nuser\ntitle\n1\nDMSpeed=DmspdHigh\nPPD=/p/test.ppd\n"},
        {"file_argument_and_no_ppd", fake("args"), "1\nuser\ntitle\n1\n\n/r/page.ras\nPPD unset\n"},
        {"own_arguments", fake("args"), "a\nb c\nPPD unset\n"},
        {"no_arguments_and_variable_removed", fake("args"), "PPD unset\nDMPR_RUNNER_GONE unset\n"},
        {"variable_set", fake("args"), "PPD unset\nDMPR_RUNNER_SET=1\n"},
    };
    cases[0].request.options = "DMSpeed=DmspdHigh";
    cases[0].request.ppd_path = "/p/test.ppd";
    cases[1].request.raster_path = "/r/page.ras";
    cases[2].request.args = std::vector<std::string>{"a", "b c"};
    cases[3].request.args = std::vector<std::string>{};
    cases[3].request.env.push_back("FAKE_FILTER_SHOW=DMPR_RUNNER_GONE");
    cases[3].request.env.push_back("DMPR_RUNNER_GONE");
    cases[4].request.args = std::vector<std::string>{};
    cases[4].request.env.push_back("FAKE_FILTER_SHOW=DMPR_RUNNER_SET");
    cases[4].request.env.push_back("DMPR_RUNNER_SET=1");
    for (const args_case& c : cases) {
        SCOPED_TRACE(c.name);
        filter_run run = run_filter(c.request);
        EXPECT_EQ(0, run.exit_status) << describe(run);
        EXPECT_EQ(c.expected_out, run.out);
    }
    unsetenv("PPD");
    unsetenv("DMPR_RUNNER_GONE");
}

TEST(filter_runner, captures_large_stdout_stderr_and_exit_status_without_deadlock)
{
    run_request request = fake("cat");
    request.stdin_bytes = large_input();
    request.env.push_back("FAKE_FILTER_EXIT=3");
    filter_run run = run_filter(request);
    EXPECT_EQ(3, run.exit_status) << describe(run);
    EXPECT_EQ(0, run.term_signal);
    EXPECT_FALSE(run.timed_out);
    EXPECT_TRUE(run.out == request.stdin_bytes) << run.out.size() << " bytes came back";
    EXPECT_TRUE(has_err_line(run, "INFO: read 3145728 bytes")) << run.err;
    EXPECT_EQ(std::vector<std::string>{"INFO: read 3145728 bytes"}, run.err_lines);
}

TEST(filter_runner, stdout_modes_dev_full_closed_and_file)
{
    run_request full = fake("cat");
    full.stdin_bytes = "some printer bytes";
    full.out = stdout_mode::dev_full;
    filter_run run = run_filter(full);
    EXPECT_EQ(5, run.exit_status) << describe(run);
    EXPECT_TRUE(has_err_line(run, "ERROR: write failed: No space left on device")) << run.err;

    run_request closed = full;
    closed.out = stdout_mode::closed;
    run = run_filter(closed);
    EXPECT_EQ(5, run.exit_status) << describe(run);
    EXPECT_TRUE(has_err_line(run, "ERROR: write failed: Bad file descriptor")) << run.err;

    run_request to_file = full;
    to_file.out = stdout_mode::file;
    to_file.stdout_path = scratch_dir() + "/stdout.prn";
    run = run_filter(to_file);
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_EQ("some printer bytes", run.out);
}

TEST(filter_runner, child_starts_with_default_signals_whatever_the_test_process_has)
{
    // Even with SIGTERM ignored here, the child gets it at its default.
    struct sigaction ignore = {}, old_term = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &old_term);
    filter_process child;
    ASSERT_EQ(0, child.start(fake_saying_waits("hang")));
    sigaction(SIGTERM, &old_term, nullptr);
    // Said by the program itself: the masks read next are its own, not
    // those of the forked runner before exec.
    ASSERT_EQ(0, child.wait_for_err_line("DEBUG: waiting for a signal"));
    signal_masks masks;
    ASSERT_EQ(0, child.read_signal_masks(masks));
    EXPECT_FALSE(in_mask(masks.ignored, SIGTERM));
    EXPECT_FALSE(in_mask(masks.blocked, SIGTERM));
    EXPECT_FALSE(in_mask(masks.caught, SIGTERM));

    ASSERT_EQ(0, child.send_signal(SIGTERM));
    filter_run run = child.wait();
    EXPECT_EQ(SIGTERM, run.term_signal) << describe(run);
    EXPECT_EQ(-1, run.exit_status);
}

TEST(filter_runner, requested_signal_state_is_what_the_child_gets)
{
    run_request request = fake_saying_waits("hang");
    request.ignored_signals = {SIGTERM};
    request.blocked_signals = {SIGUSR1};
    filter_process child;
    ASSERT_EQ(0, child.start(request));
    ASSERT_EQ(0, child.wait_for_err_line("DEBUG: waiting for a signal"));
    signal_masks masks;
    ASSERT_EQ(0, child.read_signal_masks(masks));
    EXPECT_TRUE(in_mask(masks.ignored, SIGTERM));
    EXPECT_TRUE(in_mask(masks.blocked, SIGUSR1));
    EXPECT_FALSE(in_mask(masks.blocked, SIGTERM));
    child.send_signal(SIGKILL);
    EXPECT_EQ(SIGKILL, child.wait().term_signal);
}

// The runner's "full" is the child's "no room": when the runner sees the
// pipe full it holds all 4096 bytes the child could write, and the child's
// next write finds no room; reading lets it go on to the end.
TEST(filter_runner, child_left_blocked_on_a_full_stdout_pipe_then_read_to_the_end)
{
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "terminated while blocked" : "read while blocked");
        run_request request = fake_saying_waits("flood");
        request.env.push_back("FAKE_FILTER_BYTES=100000");
        filter_process child;
        child.set_stdout_pipe_size(4096);
        ASSERT_EQ(0, child.start(request));
        EXPECT_EQ(4096, child.stdout_pipe_size());
        ASSERT_EQ(0, child.wait_until_stdout_full());
        if (terminate) {
            // At once: a runner that said "full" too early would find less.
            child.send_signal(SIGTERM);
        } else {
            // The child's own word that its next write found no room.
            ASSERT_EQ(0, child.wait_for_err_line("DEBUG: stdout full after 4096 bytes"));
        }
        filter_run run = child.wait();
        if (terminate) {
            EXPECT_EQ(SIGTERM, run.term_signal);
            EXPECT_EQ(4096u, run.out.size()) << "the child wrote on after the pipe was full";
        } else {
            EXPECT_EQ(0, run.exit_status) << describe(run);
            EXPECT_EQ(100000u, run.out.size());
        }
    }
}

// Input given in steps: the child says it waits for more once it has read
// and passed on the first step, and takes the rest when it comes.
TEST(filter_runner, stdin_fed_in_steps_while_the_child_waits_for_more)
{
    filter_process child;
    run_request request = fake_saying_waits("cat");
    request.stdin_bytes = "first part,";
    ASSERT_EQ(0, child.start(request));
    ASSERT_EQ(0, child.wait_for_err_line("DEBUG: waiting for input after 11 bytes")) << child.wchan();
    ASSERT_EQ(0, child.wait_until_stdin_drained());
    EXPECT_EQ("first part,", child.stdout_so_far());
    child.write_stdin(large_input());
    child.write_stdin("last part");
    child.close_stdin();
    filter_run run = child.wait();
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_TRUE(run.out == "first part," + large_input() + "last part");
    EXPECT_TRUE(has_err_line(run, "INFO: read " + std::to_string(11 + large_input().size() + 9) + " bytes")) << run.err;
}

// A wait for something the child never does fails the test, naming what
// was awaited: at once when the child ends, after the timeout when it hangs
// (the child is killed when it goes out of scope).
TEST(filter_runner, a_wait_that_is_never_met_fails_the_test)
{
    struct never_case {
        const char* name;
        run_request request;
        double timeout_seconds;  // the ending child gets all the time it may need
        const char* failure;
    } cases[] = {
        {"child_ends", fake_saying_waits("args"), 30, "the child ended first"},
        {"child_hangs", fake_saying_waits("hang"), 0.5, "not there after 0.5 s"},
    };
    for (never_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.request.timeout_seconds = c.timeout_seconds;
        filter_process child;
        ASSERT_EQ(0, child.start(c.request));
        int result = 0;
        EXPECT_NONFATAL_FAILURE(result = child.wait_for_err_line("DEBUG: never said"), c.failure);
        EXPECT_EQ(-1, result);
    }
}

TEST(filter_runner, a_hung_child_is_killed_by_the_timeout_and_fails_the_test)
{
    run_request request = fake("hang");
    request.timeout_seconds = 0.5;
    filter_run run;
    EXPECT_NONFATAL_FAILURE(run = run_filter(request), "the child hung");
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(SIGKILL, run.term_signal);
    EXPECT_NE(std::string::npos, describe(run).find("killed after the timeout"));
}

TEST(filter_runner, a_missing_program_gives_exit_status_127)
{
    run_request request;
    request.program = "/nonexistent/rastertodmpr";
    filter_run run = run_filter(request);
    EXPECT_EQ(127, run.exit_status);
    EXPECT_TRUE(has_err_line(run, "filter_runner: exec failed")) << run.err;
}
