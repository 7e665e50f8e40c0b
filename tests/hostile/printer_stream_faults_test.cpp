// A hostile printer stream: the filter's standard output closed, or a pipe
// whose reader goes away before the first byte, in the middle of a bit
// image, or takes a few bytes at a time. The filter
// is run as a process on a pipe this test reads; every wait is bounded.
//
// SIGPIPE: cupsd (2.4) starts every filter with SIGPIPE at its default
// action, whatever it inherited itself, so a filter writing to a next filter
// or backend that has gone away is ended by SIGPIPE; cupsd logs that at debug
// level ("did not catch or ignore signal 13") and does not count it as a
// failure. With SIGPIPE ignored (as another caller might start the filter)
// the write fails with EPIPE instead, and the job's result says where: -1
// (exit status 255) for a bit image cut short, 5 for anything else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "hostile_checks.h"
#include "support/byte_compare.h"
#include "support/ppd_writer.h"
#include "support/raster_writer.h"

namespace {

// How the test reads the filter's standard output.
struct printer_reader {
  size_t close_after_bytes = SIZE_MAX;  // close the pipe once this many are read
  size_t bytes_per_read = 65536;
  int pause_ms_every_256_reads = 0;     // a slow printer
};

struct reader_run {
  std::string got;  // what the reader took before it closed or the filter ended
  int exit_status = -1;
  int term_signal = 0;
  bool timed_out = false;
  std::string err;
};

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string read_file(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY);
  char block[4096];
  ssize_t n;
  while (fd >= 0 && (n = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
  if (fd >= 0) close(fd);
  return text;
}

// Runs the filter on a raster file with its standard output on a pipe of
// 4096 bytes that this process reads as the reader says; SIGPIPE ignored or
// at its default in the filter. The runner of the test helpers owns its
// stdout pipe, so this small one is local.
reader_run run_with_reader(const std::string& raster_path, const printer_reader& reader, bool sigpipe_ignored) {
  reader_run result;
  const std::string dir = scratch_dir();
  const std::string ppd_path = write_ppd_file(standard_ppd(), dir);
  const std::string err_path = dir + "/stderr";
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return result;
  }
  fcntl(out[1], F_SETPIPE_SZ, 4096);
  int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(null_fd, 0);
    dup2(out[1], 1);
    dup2(err_fd, 2);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    if (sigpipe_ignored) signal(SIGPIPE, SIG_IGN);
    setenv("PPD", ppd_path.c_str(), 1);
    execl(RASTERTODMPR_PATH, "rastertodmpr", "1", "user", "title", "1", "", raster_path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err_fd);
  close(null_fd);

  const double deadline = now_seconds() + 30;
  int read_fd = out[0];
  std::string block(65536, '\0');
  size_t reads = 0;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    if (read_fd >= 0 && result.got.size() >= reader.close_after_bytes) {
      close(read_fd);  // the printer has gone away
      read_fd = -1;
    }
    if (read_fd >= 0) {
      pollfd wait_out = {read_fd, POLLIN, 0};
      if (poll(&wait_out, 1, 10) > 0) {
        size_t want = std::min({reader.bytes_per_read, block.size(), reader.close_after_bytes - result.got.size()});
        ssize_t n = read(read_fd, &block[0], want);
        if (n > 0) {
          result.got.append(block, 0, static_cast<size_t>(n));
          if (reader.pause_ms_every_256_reads > 0 && ++reads % 256 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reader.pause_ms_every_256_reads));
        } else {
          close(read_fd);  // end of the stream
          read_fd = -1;
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reaped = waitpid(pid, &status, WNOHANG) == pid;
    if (!reaped && now_seconds() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timed_out = true;
      reaped = true;
    }
  }
  // What the filter wrote before its end and the reader has not taken yet.
  while (read_fd >= 0 && result.got.size() < reader.close_after_bytes) {
    size_t want = std::min({reader.bytes_per_read, block.size(), reader.close_after_bytes - result.got.size()});
    ssize_t n = read(read_fd, &block[0], want);
    if (n <= 0) break;
    result.got.append(block, 0, static_cast<size_t>(n));
  }
  if (read_fd >= 0) close(read_fd);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  result.err = read_file(err_path);
  return result;
}

// A page of bands that are each one long bit image: 8191 columns of 3
// bytes.
test_page long_bit_images(unsigned bands) {
  test_page page = blank_page(8191, 24 * bands);
  fill_rect(page, 0, 0, 8191, 24 * bands);
  return page;
}

test_page one_long_bit_image() { return long_bit_images(1); }

struct fault_case {
  const char* name;
  std::vector<test_page> pages;
  raster_encoding encoding;
  printer_reader reader;
  int exit_status;  // with SIGPIPE ignored; with its default action an early close ends the filter by SIGPIPE
};

TEST(printer_stream_faults, results_and_bytes_written_when_the_printer_goes_away) {
  const fault_case cases[] = {
      {"gone_before_the_first_byte", {blank_page(64, 30)}, raster_encoding::plain, {0, 65536, 0}, 5},
      {"gone_inside_a_bit_image", {one_long_bit_image()}, raster_encoding::plain, {10000, 65536, 0}, 255},
      // A printer gone inside a paper feed gives 5 as well; no page the
      // filter prints holds a feed long enough (at most 128 ESC J commands,
      // 182 inches) to be sure the write that fails is one of its own here,
      // so print_page's own test fails the stream inside a feed.
      {"slow_printer_takes_all", {one_long_bit_image(), random_page(640, 200, 3, 0.2), blank_page(64, 30)},
       raster_encoding::plain, {SIZE_MAX, 13, 1}, 0},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raster_path = scratch_dir() + "/job.ras";
    write_raster_file(raster_path, c.pages, no_cut(), c.encoding);
    run_request good_request = standard_request("");
    good_request.raster_path = raster_path;
    const filter_run good = run_filter(good_request);
    ASSERT_EQ(0, good.exit_status) << describe(good);
    const bool closes_early = c.reader.close_after_bytes < good.out.size();

    for (bool sigpipe_ignored : {true, false}) {
      SCOPED_TRACE(sigpipe_ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
      reader_run run = run_with_reader(raster_path, c.reader, sigpipe_ignored);
      ASSERT_FALSE(run.timed_out) << "the filter did not end; stderr:\n" << run.err;
      if (closes_early && !sigpipe_ignored) {
        EXPECT_EQ(SIGPIPE, run.term_signal) << "exit status " << run.exit_status << "; stderr:\n" << run.err;
      } else {
        EXPECT_EQ(0, run.term_signal) << run.err;
        EXPECT_EQ(c.exit_status, run.exit_status) << run.err;
      }
      // The printer got exactly the start of the good stream.
      EXPECT_TRUE(same_bytes(good.out.substr(0, closes_early ? c.reader.close_after_bytes : good.out.size()), run.got));
      EXPECT_EQ(std::string::npos, run.err.find("Sanitizer")) << run.err;
    }
  }
}

// A standard output that fails every write: /dev/full, or descriptor 1
// closed when the filter starts (whatever the filter opens first then gets
// descriptor 1; nothing of the job may land there). Neither is a pipe, so
// the filter's buffer holds 64 KiB, and the loss shows at its first write:
// for a small job that is the first page's end (then the next page's start
// or the job's end fails: 5), for a page whose bit images outgrow the
// buffer (four bands of 24573 data bytes) the bit image that overflows it
// (-1). No message is written for either, and nothing hangs.
TEST(printer_stream_faults, standard_output_that_fails_at_once) {
  struct {
    const char* name;
    stdout_mode out;
    std::vector<test_page> pages;
    int exit_status;
  } cases[] = {
      {"dev_full_small_job", stdout_mode::dev_full, {random_page(64, 48, 5, 0.3), blank_page(64, 30)}, 5},
      {"dev_full_long_bit_images", stdout_mode::dev_full, {long_bit_images(4), blank_page(64, 30)}, 255},
      {"closed_small_job", stdout_mode::closed, {random_page(64, 48, 5, 0.3), blank_page(64, 30)}, 5},
      {"closed_long_bit_images", stdout_mode::closed, {long_bit_images(4), blank_page(64, 30)}, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_request request = standard_request(raster_stream(c.pages));
    request.out = c.out;
    filter_run run = run_filter(request);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(c.exit_status, run.exit_status) << describe(run);
    std::vector<std::string> expected = {"PAGE: 1 1"};
    if (c.exit_status == 5) expected.push_back("PAGE: 2 1");  // the failure shows at page 2's start
    expected.push_back("INFO: Ready to print.");
    EXPECT_EQ(expected, job_messages(run));
  }
}

}  // namespace
