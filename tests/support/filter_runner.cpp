#include "filter_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace {

// Longest single sleep of a waiting loop; short, so an exit is seen quickly.
const int poll_slice_ms = 5;
// How long wait() keeps reading after the child has exited, in case
// something it started still holds the pipes open.
const double drain_after_exit_seconds = 2.0;

// Monotonic time in seconds, for deadlines and run durations.
double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- scratch directories -------------------------------------------------

std::string scratch_root_path;
pid_t scratch_owner_pid = 0;

// nftw callback: removes one file or (emptied) directory.
int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path);
}

// Removes the scratch root at exit, in the process that made it only.
void remove_scratch_root()
{
    if (scratch_root_path.empty() || getpid() != scratch_owner_pid)
        return;
    const char* keep = std::getenv("DMPR_KEEP_SCRATCH");
    if (keep != nullptr && *keep != '\0' && std::strcmp(keep, "0") != 0)
        return;
    nftw(scratch_root_path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The per-process scratch root, made on first use.
const std::string& scratch_root()
{
    if (scratch_root_path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dmpr-test.XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            ADD_FAILURE() << "cannot make scratch directory " << pattern << ": " << std::strerror(errno);
            static const std::string fallback = "/tmp";
            return fallback;
        }
        scratch_root_path = pattern;
        scratch_owner_pid = getpid();
        std::atexit(remove_scratch_root);
    }
    return scratch_root_path;
}

// --- child set-up ---------------------------------------------------------

// The child's environment: ours without PPD, then PPD, then the request's changes.
std::vector<std::string> child_environment(const run_request& request)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; entry++)
        if (std::strncmp(*entry, "PPD=", 4) != 0)
            env.push_back(*entry);
    std::vector<std::string> changes;
    if (!request.ppd_path.empty())
        changes.push_back("PPD=" + request.ppd_path);
    changes.insert(changes.end(), request.env.begin(), request.env.end());
    for (const std::string& change : changes) {
        std::string name = change.substr(0, change.find('='));
        for (std::size_t i = 0; i < env.size();) {
            if (env[i].compare(0, name.size() + 1, name + "=") == 0)
                env.erase(env.begin() + static_cast<std::ptrdiff_t>(i));
            else
                i++;
        }
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }
    return env;
}

// argv[0] and the arguments after it.
std::vector<std::string> child_arguments(const run_request& request)
{
    std::vector<std::string> argv;
    argv.push_back(request.arg0.empty() ? request.program : request.arg0);
    if (request.args) {
        argv.insert(argv.end(), request.args->begin(), request.args->end());
    } else {
        argv.insert(argv.end(), {"1", "user", "title", "1", request.options});
        if (!request.raster_path.empty())
            argv.push_back(request.raster_path);
    }
    return argv;
}

// The null-terminated pointer array execve wants; valid while strings lives.
std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(&s[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// Writes a fixed message to stderr from the forked child (no allocation).
[[noreturn]] void child_fail(const char* what)
{
    ssize_t ignored = write(2, what, std::strlen(what));
    (void)ignored;
    _exit(127);
}

// Runs in the forked child: signals as asked, descriptors 0-2 in place,
// nothing else inherited, then exec. Only async-signal-safe calls here.
[[noreturn]] void exec_child(const run_request& request, const char* program, int stdin_read, int stdout_target,
                             int stderr_write, char* const* argv, char* const* envp)
{
    // Signals were all blocked around fork(); put every disposition back
    // to its default before choosing the child's mask.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; sig++)
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &action, nullptr);
    action.sa_handler = SIG_IGN;
    for (int sig : request.ignored_signals)
        sigaction(sig, &action, nullptr);
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig : request.blocked_signals)
        sigaddset(&mask, sig);

    // Lift the sources above 2 first: when the test process itself runs
    // without some of 0-2, a pipe may have landed there.
    int in_copy = fcntl(stdin_read, F_DUPFD, 3);
    int err_copy = fcntl(stderr_write, F_DUPFD, 3);
    int out_copy = stdout_target >= 0 ? fcntl(stdout_target, F_DUPFD, 3) : -1;
    if (in_copy < 0 || err_copy < 0 || (stdout_target >= 0 && out_copy < 0))
        child_fail("filter_runner: F_DUPFD failed\n");
    if (dup2(in_copy, 0) < 0 || dup2(err_copy, 2) < 0 || (out_copy >= 0 && dup2(out_copy, 1) < 0))
        child_fail("filter_runner: dup2 failed\n");
    if (out_copy < 0)
        close(1);
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int fd = 3; fd < 1024; fd++)
            close(fd);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execve(program, argv, envp);
    child_fail("filter_runner: exec failed\n");
}

// Reads what is there without blocking; false at end of file or error.
bool read_available(int fd, std::string& into)
{
    char buffer[65536];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }
}

// Writes without letting a closed pipe raise SIGPIPE in the test process;
// returns the count written, 0 when the pipe is full, -1 when it is broken.
ssize_t write_no_sigpipe(int fd, const std::string& data)
{
    sigset_t pipe_only, old_mask;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
    ssize_t count;
    do
        count = write(fd, data.data(), data.size());
    while (count < 0 && errno == EINTR);
    int write_errno = errno;
    if (count < 0 && write_errno == EPIPE) {
        // Take the SIGPIPE this write raised before unblocking.
        struct timespec no_wait = {0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (count < 0)
        return write_errno == EAGAIN || write_errno == EWOULDBLOCK ? 0 : -1;
    return count;
}

// Unread bytes in the pipe behind fd (either end), or -1.
int bytes_in_pipe(int fd)
{
    int count = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0)
        return -1;
    return count;
}

// Lines without their '\n'; a last line without one is kept too.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

// Makes a fresh directory named after the running test.
std::string scratch_dir()
{
    static unsigned serial = 0;
    std::string name = "files";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr)
        name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::string path = scratch_root() + "/" + name + "." + std::to_string(++serial);
    if (mkdir(path.c_str(), 0700) != 0)
        ADD_FAILURE() << "cannot make scratch directory " << path << ": " << std::strerror(errno);
    return path;
}

// Runs one request from start to exit.
filter_run run_filter(const run_request& request)
{
    filter_process child;
    if (child.start(request) != 0) {
        filter_run failed;
        failed.err = "the runner could not start " + request.program;
        return failed;
    }
    child.close_stdin();
    return child.wait();
}

// Looks for a whole stderr line.
bool has_err_line(const filter_run& run, const std::string& line)
{
    for (const std::string& candidate : run.err_lines)
        if (candidate == line)
            return true;
    return false;
}

// Summarises a run for assertion messages.
std::string describe(const filter_run& run)
{
    std::ostringstream text;
    if (run.timed_out)
        text << "killed after the timeout";
    else if (run.term_signal != 0)
        text << "ended by signal " << run.term_signal << " (" << strsignal(run.term_signal) << ")";
    else
        text << "exit status " << run.exit_status;
    text << ", " << run.out.size() << " bytes on stdout, stderr:\n" << run.err;
    return text.str();
}

// Tests bit sig - 1, the numbering of /proc/PID/status.
bool in_mask(std::uint64_t mask, int sig)
{
    return sig >= 1 && sig <= 64 && (mask >> (sig - 1) & 1u) != 0;
}

// Never leaves a child behind, even when an assertion ended the test early.
filter_process::~filter_process()
{
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    close_fd(stdin_fd_);
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
    close_fd(stdout_probe_fd_);
}

// Remembers the capacity; start() applies it before the child exists.
void filter_process::set_stdout_pipe_size(int bytes)
{
    requested_pipe_bytes_ = bytes;
}

// Makes the pipes, forks and execs the program.
int filter_process::start(const run_request& request)
{
    if (pid_ > 0) {
        ADD_FAILURE() << "filter_process::start called twice";
        return -1;
    }
    request_ = request;
    int in_pipe[2], err_pipe[2], out_pipe[2] = {-1, -1};
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed: " << std::strerror(errno);
        return -1;
    }
    int stdout_target = -1;
    switch (request.out) {
    case stdout_mode::pipe:
        if (pipe2(out_pipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed: " << std::strerror(errno);
            return -1;
        }
        if (requested_pipe_bytes_ > 0 && fcntl(out_pipe[0], F_SETPIPE_SZ, requested_pipe_bytes_) < 0)
            ADD_FAILURE() << "F_SETPIPE_SZ " << requested_pipe_bytes_ << " failed: " << std::strerror(errno);
        pipe_bytes_ = fcntl(out_pipe[0], F_GETPIPE_SZ);
        stdout_target = out_pipe[1];
        stdout_probe_fd_ = fcntl(out_pipe[1], F_DUPFD_CLOEXEC, 3);
        if (stdout_probe_fd_ < 0)
            ADD_FAILURE() << "cannot keep a write end of the stdout pipe: " << std::strerror(errno);
        break;
    case stdout_mode::dev_full:
        stdout_target = open("/dev/full", O_WRONLY | O_CLOEXEC);
        break;
    case stdout_mode::file:
        stdout_target = open(request.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        break;
    case stdout_mode::closed:
        break;
    }
    if (request.out != stdout_mode::closed && stdout_target < 0) {
        ADD_FAILURE() << "cannot open the child's stdout: " << std::strerror(errno);
        return -1;
    }

    std::vector<std::string> argv_strings = child_arguments(request);
    std::vector<std::string> env_strings = child_environment(request);
    std::vector<char*> argv = c_strings(argv_strings);
    std::vector<char*> envp = c_strings(env_strings);

    // Block every signal across fork() so no handler of ours runs in the
    // child before it has reset them.
    sigset_t all, old_mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_mask);
    start_time_ = now_seconds();
    pid_t pid = fork();
    if (pid == 0)
        exec_child(request_, request_.program.c_str(), in_pipe[0], stdout_target, err_pipe[1], argv.data(), envp.data());
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    close(in_pipe[0]);
    close(err_pipe[1]);
    if (stdout_target >= 0)
        close(stdout_target);
    stdin_fd_ = in_pipe[1];
    stderr_fd_ = err_pipe[0];
    stdout_fd_ = out_pipe[0];
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        close_fd(stdin_fd_);
        close_fd(stderr_fd_);
        close_fd(stdout_fd_);
        close_fd(stdout_probe_fd_);
        return -1;
    }
    pid_ = pid;
    for (int fd : {stdin_fd_, stderr_fd_, stdout_fd_})
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    write_stdin(request.stdin_bytes);
    return 0;
}

// The child's process id, or -1 before start().
pid_t filter_process::pid() const
{
    return pid_;
}

// The stdout pipe capacity measured at start().
int filter_process::stdout_pipe_size() const
{
    return stdout_fd_ >= 0 || pid_ > 0 ? pipe_bytes_ : 0;
}

// Queues stdin bytes and writes what the pipe takes now.
void filter_process::write_stdin(const std::string& data)
{
    if (stdin_fd_ < 0 && !data.empty()) {
        ADD_FAILURE() << "write_stdin after stdin was closed";
        return;
    }
    stdin_queue_ += data;
    pump(0, false);
}

// Asks for end of input once the queue is empty.
void filter_process::close_stdin()
{
    close_stdin_pending_ = true;
    pump(0, false);
}

// Signals the child, while it has not been reaped.
int filter_process::send_signal(int sig)
{
    if (pid_ <= 0 || reaped_) {
        ADD_FAILURE() << "send_signal(" << sig << "): the child is not running";
        return -1;
    }
    if (kill(pid_, sig) != 0) {
        ADD_FAILURE() << "kill(" << pid_ << ", " << sig << ") failed: " << std::strerror(errno);
        return -1;
    }
    return 0;
}

// Waits for a stdout pipe without a free buffer.
int filter_process::wait_until_stdout_full()
{
    if (request_.out != stdout_mode::pipe || stdout_probe_fd_ < 0) {
        ADD_FAILURE() << "wait_until_stdout_full: stdout is not a pipe, or wait() has begun";
        return -1;
    }
    return wait_for("its stdout pipe to be full", false, [this] { return stdout_pipe_full(); });
}

// Waits for a child that has read all its input.
int filter_process::wait_until_stdin_drained()
{
    return wait_for("its stdin to be read to the last byte given", true, [this] {
        return !stdin_dropped_ && stdin_queue_.empty() && (stdin_fd_ < 0 || bytes_in_pipe(stdin_fd_) == 0);
    });
}

// Waits for a child to say a line on stderr.
int filter_process::wait_for_err_line(const std::string& line)
{
    // A whole line: after the start or a '\n', and its own '\n' has come.
    const std::string framed_line = "\n" + line + "\n";
    return wait_for("the stderr line \"" + line + "\"", false,
                    [this, &framed_line] { return ("\n" + err_).find(framed_line) != std::string::npos; });
}

// Waits for stdout to have brought byte_count bytes.
int filter_process::wait_until_stdout_holds(std::size_t byte_count)
{
    if (request_.out != stdout_mode::pipe) {
        ADD_FAILURE() << "wait_until_stdout_holds: stdout is not a pipe";
        return -1;
    }
    return wait_for(std::to_string(byte_count) + " bytes of stdout", true,
                    [this, byte_count] { return out_.size() >= byte_count; });
}

// The one waiting loop: moves bytes until done() holds. The timeout is a
// hang guard only; it and an early end of the child fail the test with what
// was awaited and where things stood.
int filter_process::wait_for(const std::string& what, bool drain_stdout, const std::function<bool()>& done)
{
    if (pid_ <= 0) {
        ADD_FAILURE() << "waiting for " << what << " without a started child";
        return -1;
    }
    double deadline = now_seconds() + request_.timeout_seconds;
    for (;;) {
        pump(poll_slice_ms, drain_stdout);
        if (done())
            return 0;
        if (reaped_) {
            // What it wrote just before its end may still be in the pipes.
            pump(0, drain_stdout);
            if (done())
                return 0;
            ADD_FAILURE() << "waiting for " << what << ": the child ended first ("
                          << (WIFSIGNALED(wait_status_) ? "signal " : "exit status ")
                          << (WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : WEXITSTATUS(wait_status_))
                          << "); stderr:\n"
                          << err_;
            return -1;
        }
        if (now_seconds() >= deadline)
            break;
    }
    ADD_FAILURE() << "waiting for " << what << ": not there after " << request_.timeout_seconds << " s ("
                  << stdin_queue_.size() << " stdin bytes queued, " << bytes_in_pipe(stdin_fd_)
                  << " in the stdin pipe; " << bytes_in_pipe(stdout_fd_) << " of " << pipe_bytes_
                  << " in the stdout pipe, " << out_.size() << " read; wchan " << wchan() << "); stderr:\n"
                  << err_;
    return -1;
}

// Whether the stdout pipe has no free buffer: poll on a write end gives no
// POLLOUT then.
bool filter_process::stdout_pipe_full() const
{
    if (stdout_probe_fd_ < 0)
        return false;
    pollfd room = {stdout_probe_fd_, POLLOUT, 0};
    return poll(&room, 1, 0) == 0;
}

// Stdout collected so far; wait() returns all of it.
const std::string& filter_process::stdout_so_far() const
{
    return out_;
}

// Where the child sleeps in the kernel, "?" when unknown.
std::string filter_process::wchan() const
{
    std::ifstream file("/proc/" + std::to_string(pid_) + "/wchan");
    std::string name;
    std::getline(file, name);
    return name.empty() ? "?" : name;
}

// Parses SigBlk, SigIgn and SigCgt of /proc/PID/status.
int filter_process::read_signal_masks(signal_masks& masks) const
{
    std::ifstream file("/proc/" + std::to_string(pid_) + "/status");
    if (pid_ <= 0 || reaped_ || !file) {
        ADD_FAILURE() << "read_signal_masks: the child is not running";
        return -1;
    }
    int found = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::uint64_t* field = nullptr;
        if (line.rfind("SigBlk:", 0) == 0)
            field = &masks.blocked;
        else if (line.rfind("SigIgn:", 0) == 0)
            field = &masks.ignored;
        else if (line.rfind("SigCgt:", 0) == 0)
            field = &masks.caught;
        if (field != nullptr) {
            *field = std::strtoull(line.c_str() + 7, nullptr, 16);
            found++;
        }
    }
    if (found != 3) {
        ADD_FAILURE() << "read_signal_masks: /proc/" << pid_ << "/status lacks the signal masks";
        return -1;
    }
    return 0;
}

// Collects everything, bounded by the request's timeout.
filter_run filter_process::wait()
{
    filter_run run;
    if (pid_ <= 0) {
        ADD_FAILURE() << "filter_process::wait without a started child";
        return run;
    }
    // Without this the pipe would never reach its end of file.
    close_fd(stdout_probe_fd_);
    double deadline = now_seconds() + request_.timeout_seconds;
    double exit_seen = 0;
    while (stdout_fd_ >= 0 || stderr_fd_ >= 0 || !reaped_) {
        double now = now_seconds();
        if (!reaped_ && now >= deadline) {
            kill(pid_, SIGKILL);
            reap(true);
            run.timed_out = true;
            ADD_FAILURE() << "the child hung: killed after " << request_.timeout_seconds << " s; stderr:\n" << err_;
            break;
        }
        if (reaped_) {
            if (exit_seen == 0)
                exit_seen = now;
            else if (now - exit_seen > drain_after_exit_seconds)
                break;
        }
        pump(poll_slice_ms, true);
    }
    pump(0, true);
    close_fd(stdin_fd_);
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);

    if (request_.out == stdout_mode::file) {
        std::ifstream file(request_.stdout_path, std::ios::binary);
        out_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    run.out = out_;
    run.err = err_;
    run.err_lines = split_lines(err_);
    if (WIFEXITED(wait_status_)) {
        run.exit_status = WEXITSTATUS(wait_status_);
    } else if (WIFSIGNALED(wait_status_)) {
        run.term_signal = WTERMSIG(wait_status_);
    }
    run.seconds = end_time_ - start_time_;
    return run;
}

// One round of moving bytes: feeds queued stdin, drains stderr and, when
// asked, stdout, waits up to timeout_ms for any of that, and reaps an
// ended child.
void filter_process::pump(int timeout_ms, bool drain_stdout)
{
    pollfd fds[3];
    nfds_t count = 0;
    int stdin_slot = -1, stdout_slot = -1, stderr_slot = -1;
    if (stdin_fd_ >= 0 && !stdin_queue_.empty()) {
        stdin_slot = static_cast<int>(count);
        fds[count++] = {stdin_fd_, POLLOUT, 0};
    }
    if (stderr_fd_ >= 0) {
        stderr_slot = static_cast<int>(count);
        fds[count++] = {stderr_fd_, POLLIN, 0};
    }
    if (drain_stdout && stdout_fd_ >= 0) {
        stdout_slot = static_cast<int>(count);
        fds[count++] = {stdout_fd_, POLLIN, 0};
    }
    int ready = poll(fds, count, timeout_ms);
    if (ready < 0 && errno != EINTR) {
        ADD_FAILURE() << "poll failed: " << std::strerror(errno);
        return;
    }

    if (stdin_slot >= 0 && fds[stdin_slot].revents != 0) {
        ssize_t written = write_no_sigpipe(stdin_fd_, stdin_queue_);
        if (written > 0) {
            stdin_queue_.erase(0, static_cast<std::size_t>(written));
        } else if (written < 0) {
            // The child closed its stdin or ended: what it did not read is dropped.
            stdin_dropped_ = true;
            stdin_queue_.clear();
            close_fd(stdin_fd_);
        }
    }
    if (close_stdin_pending_ && stdin_queue_.empty())
        close_fd(stdin_fd_);
    if (stderr_slot >= 0 && fds[stderr_slot].revents != 0 && !read_available(stderr_fd_, err_))
        close_fd(stderr_fd_);
    if (stdout_slot >= 0 && fds[stdout_slot].revents != 0 && !read_available(stdout_fd_, out_))
        close_fd(stdout_fd_);
    reap(false);
}

// Collects the child's exit status once it has ended.
void filter_process::reap(bool block)
{
    if (pid_ <= 0 || reaped_)
        return;
    int status = 0;
    pid_t got;
    do
        got = waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == pid_) {
        reaped_ = true;
        wait_status_ = status;
        end_time_ = now_seconds();
    }
}

// Closes a descriptor of ours and marks it closed.
void filter_process::close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}
