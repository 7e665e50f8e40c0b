// Runs the filter (or any program) as a real child process, the way CUPS
// does: fork and exec, no shell, the filter command line, PPD in the
// environment, raster on stdin or as a file, stdout and stderr captured.
//
//   run_request request;
//   request.ppd_path = write_ppd_file(standard_ppd());
//   request.stdin_bytes = raster_stream({blank_page(64, 24)});
//   filter_run run = run_filter(request);
//   EXPECT_EQ(0, run.exit_status) << describe(run);
//
// The child starts with every signal at its default disposition and none
// blocked (as CUPS starts its filters), unless the request says otherwise.
// Every wait is bounded: a child that hangs is killed and the test fails.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A new empty directory for the current test's files, under one scratch
// root per test process that is removed when the process exits (set
// DMPR_KEEP_SCRATCH=1 in the environment to keep it for a look).
std::string scratch_dir();

// Where the child's standard output goes.
enum class stdout_mode {
    pipe,      // captured into filter_run::out
    dev_full,  // /dev/full: every write fails with ENOSPC
    file,      // run_request::stdout_path, read back into filter_run::out
    closed,    // descriptor 1 is closed when the program starts
};

// What to run and how.
struct run_request {
    std::string program = RASTERTODMPR_PATH;  // path of the executable
    std::string arg0;                         // argv[0]; empty = program
    // Arguments after argv[0]. Unset = the CUPS filter command line:
    // "1" "user" "title" "1" options, plus raster_path when that is set.
    std::optional<std::vector<std::string>> args;
    std::string options;      // the job's option string (argv[5])
    std::string raster_path;  // the raster file argument (argv[6]); empty = raster on stdin
    std::string stdin_bytes;  // fed to stdin (always a pipe); closed after them in run_filter
    std::string ppd_path;     // value of PPD; empty = PPD is left unset
    // Environment changes after PPD: "NAME=value" sets, "NAME" removes.
    // Everything else is inherited from the test process, except PPD.
    std::vector<std::string> env;
    stdout_mode out = stdout_mode::pipe;
    std::string stdout_path;            // for stdout_mode::file
    std::vector<int> ignored_signals;   // the child starts with these set to SIG_IGN ...
    std::vector<int> blocked_signals;   // ... and these blocked
    double timeout_seconds = 30;        // bound of every wait on this child
};

// What a finished run left.
struct filter_run {
    std::string out;                     // standard output (pipe and file modes)
    std::string err;                     // standard error, all of it
    std::vector<std::string> err_lines;  // err split into lines, without the '\n'
    int exit_status = -1;                // the exit status; -1 when a signal ended the child
    int term_signal = 0;                 // the signal that ended the child, or 0
    bool timed_out = false;              // the runner killed the child after the timeout
    double seconds = 0;                  // from start to exit, wall clock
};

// Runs the request to its end: start, feed stdin_bytes, close stdin, collect
// everything, wait for the exit (bounded by timeout_seconds).
filter_run run_filter(const run_request& request);

// Whether stderr had exactly this line (give it without the '\n').
bool has_err_line(const filter_run& run, const std::string& line);

// "exit status 5, stderr: ..." for a failing assertion's message.
std::string describe(const filter_run& run);

// A child's signal state as /proc/PID/status shows it: bit (sig - 1) of a
// mask stands for signal sig.
struct signal_masks {
    std::uint64_t blocked = 0;
    std::uint64_t ignored = 0;
    std::uint64_t caught = 0;  // a handler is installed
};

// Whether signal sig is in mask.
bool in_mask(std::uint64_t mask, int sig);

// One child under the test's control, for cancellation and blocking tests.
// Stdin is a pipe that stays open until close_stdin(); stderr is drained all
// the time so the child never blocks on it; stdout (in pipe mode) is read
// only by wait_until_stdin_drained(), wait_until_stdout_holds() and wait(),
// so the child can be left blocked on a full pipe.
//
//   filter_process child;
//   child.set_stdout_pipe_size(4096);
//   child.start(request);                  // request.stdin_bytes are queued
//   child.wait_until_stdout_full();
//   child.send_signal(SIGTERM);
//   filter_run run = child.wait();         // reads all stdout to the end
//
// The waits wait for something the child has done and cannot undo (bytes
// read, written or said), never for a state of the scheduler (asleep,
// running), which a loaded machine can show at any moment. Their timeout
// only guards against a hang: it fails the test, naming the wait.
//
// Functions returning int give 0, or -1 after failing the current test.
class filter_process {
public:
    filter_process() = default;
    // Kills (SIGKILL) and reaps a child that is still running.
    ~filter_process();
    filter_process(const filter_process&) = delete;
    filter_process& operator=(const filter_process&) = delete;

    // Asks for a stdout pipe of this capacity (F_SETPIPE_SZ); call before
    // start(). The kernel rounds up to a power-of-two number of pages.
    void set_stdout_pipe_size(int bytes);

    // Starts the program. Call once.
    int start(const run_request& request);

    pid_t pid() const;

    // The stdout pipe's real capacity in bytes (0 before start or when
    // stdout is not a pipe).
    int stdout_pipe_size() const;

    // Queues bytes for the child's stdin. They are written as the child
    // reads them, during every later call; this never blocks.
    void write_stdin(const std::string& data);

    // Closes stdin once the queued bytes are written.
    void close_stdin();

    // Sends a signal to the child.
    int send_signal(int sig);

    // Waits until the stdout pipe is full: none of its buffers (one a page,
    // 4096 bytes) is free, as poll on a write end of the test's own says.
    // From then on every write of whole pages (what a stdio stream writes
    // until it is flushed) blocks until the test reads; only a write's last
    // part of a page can still go into the room left in the last buffer.
    // Does not read stdout.
    int wait_until_stdout_full();

    // Waits until the child has read every byte given to it so far: the
    // queue and the stdin pipe are empty (after close_stdin() only the queue
    // can be seen). Says nothing of what the child has done with them since.
    // Reads its stdout meanwhile.
    int wait_until_stdin_drained();

    // Waits until stderr holds this whole line (give it without the '\n'):
    // the child's own word that it has got this far. Does not read stdout.
    int wait_for_err_line(const std::string& line);

    // Waits until at least byte_count bytes of stdout have been read,
    // reading it meanwhile.
    int wait_until_stdout_holds(std::size_t byte_count);

    // The stdout bytes read so far (by wait_until_stdin_drained and
    // wait_until_stdout_holds).
    const std::string& stdout_so_far() const;

    // The kernel function the child sleeps in (/proc/PID/wchan), for failure
    // messages only: it changes from one moment to the next.
    std::string wchan() const;

    // Reads the child's signal masks. Only while it runs.
    int read_signal_masks(signal_masks& masks) const;

    // Waits for the child's end, reading all of stdout and stderr and
    // feeding queued stdin meanwhile. After timeout_seconds the child is
    // killed, timed_out is set and the test fails. Call once.
    filter_run wait();

private:
    int wait_for(const std::string& what, bool drain_stdout, const std::function<bool()>& done);
    bool stdout_pipe_full() const;
    void pump(int timeout_ms, bool drain_stdout);
    void reap(bool block);
    void close_fd(int& fd);

    run_request request_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int wait_status_ = 0;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    // A write end of the stdout pipe that only asks poll whether the pipe
    // has room; closed before stdout is read to its end.
    int stdout_probe_fd_ = -1;
    int requested_pipe_bytes_ = 0;
    int pipe_bytes_ = 0;
    std::string stdin_queue_;
    bool stdin_dropped_ = false;  // the child's stdin broke with bytes unread
    bool close_stdin_pending_ = false;
    std::string out_;
    std::string err_;
    double start_time_ = 0;
    double end_time_ = 0;
};
