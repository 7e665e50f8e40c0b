// A stand-in program for the runner's own tests, so they do not depend on
// the real filter. What it does is chosen by the environment:
//   FAKE_FILTER_MODE=cat    copy the input (argv[6] if given, else stdin) to
//                           stdout as it arrives; "INFO: read N bytes" on
//                           stderr; a failed write gives "ERROR: write
//                           failed: ..." and exit status 5
//   FAKE_FILTER_MODE=args   print each argument after argv[0] on a line,
//                           then "PPD=<value>" or "PPD unset", and the value
//                           of FAKE_FILTER_SHOW if that names a variable
//   FAKE_FILTER_MODE=flood  write FAKE_FILTER_BYTES bytes of 'x' to stdout,
//                           a page (4096 bytes) per write as a stdio stream
//                           does until it is flushed
//   FAKE_FILTER_MODE=hang   sleep until killed
//   FAKE_FILTER_EXIT=N      exit status of cat, args and flood (default 0)
//   FAKE_FILTER_SAY_WAITS=1 before each wait, say so on stderr, so that a
//                           test can wait for the word instead of guessing
//                           from the outside:
//                             "DEBUG: waiting for input after N bytes" (cat,
//                               its input has nothing more to read now)
//                             "DEBUG: stdout full after N bytes" (flood, its
//                               next write found no room)
//                             "DEBUG: waiting for a signal" (hang)
//                           Each line is written after everything the mode
//                           had written to stdout before it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Bytes of one flood write: one page, what a stdio stream writes at a time.
constexpr size_t flood_chunk_bytes = 4096;

// Whether FAKE_FILTER_SAY_WAITS asks for the announcements.
bool say_waits()
{
    const char* text = std::getenv("FAKE_FILTER_SAY_WAITS");
    return text != nullptr && std::strcmp(text, "1") == 0;
}

// Writes all of data to descriptor 1; false on a failed write.
bool write_all(const char* data, size_t length)
{
    while (length > 0) {
        ssize_t count = write(1, data, length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        data += count;
        length -= static_cast<size_t>(count);
    }
    return true;
}

// The exit status asked for with FAKE_FILTER_EXIT.
int exit_status()
{
    const char* text = std::getenv("FAKE_FILTER_EXIT");
    return text != nullptr ? std::atoi(text) : 0;
}

// Copies input to output chunk by chunk, like a filter streaming a job.
int run_cat(int argc, char** argv)
{
    int input = 0;
    if (argc > 6 && (input = open(argv[6], O_RDONLY)) < 0) {
        std::fprintf(stderr, "ERROR: cannot open %s\n", argv[6]);
        return 1;
    }
    const bool announce = say_waits();
    char buffer[4096];
    long long total = 0;
    for (;;) {
        pollfd ready = {input, POLLIN, 0};
        if (announce && poll(&ready, 1, 0) == 0)
            std::fprintf(stderr, "DEBUG: waiting for input after %lld bytes\n", total);
        ssize_t count = read(input, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        total += count;
        if (!write_all(buffer, static_cast<size_t>(count))) {
            std::fprintf(stderr, "ERROR: write failed: %s\n", std::strerror(errno));
            return 5;
        }
    }
    std::fprintf(stderr, "INFO: read %lld bytes\n", total);
    return exit_status();
}

// Shows the command line and environment the runner built.
int run_args(int argc, char** argv)
{
    std::string text;
    for (int i = 1; i < argc; i++)
        text += std::string(argv[i]) + "\n";
    const char* ppd = std::getenv("PPD");
    text += ppd != nullptr ? std::string("PPD=") + ppd + "\n" : std::string("PPD unset\n");
    const char* show = std::getenv("FAKE_FILTER_SHOW");
    if (show != nullptr) {
        const char* value = std::getenv(show);
        text += std::string(show) + (value != nullptr ? std::string("=") + value : std::string(" unset")) + "\n";
    }
    return write_all(text.data(), text.size()) ? exit_status() : 5;
}

// Writes a fixed amount of output, to fill a small stdout pipe. The writes
// do not block, so that a write that finds the pipe full can be told
// apart: it is announced (when asked), then the flood waits for room.
int run_flood()
{
    const char* text = std::getenv("FAKE_FILTER_BYTES");
    long long left = text != nullptr ? std::atoll(text) : 0;
    const bool announce = say_waits();
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    char chunk[flood_chunk_bytes];
    std::memset(chunk, 'x', sizeof chunk);
    long long written = 0;
    size_t chunk_done = 0;  // bytes of the current chunk already written
    while (left > 0) {
        size_t count = left < static_cast<long long>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
        ssize_t got = write(1, chunk + chunk_done, count - chunk_done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN) {
            if (announce)
                std::fprintf(stderr, "DEBUG: stdout full after %lld bytes\n", written);
            pollfd room = {1, POLLOUT, 0};
            while (poll(&room, 1, -1) < 0 && errno == EINTR) {
            }
            continue;
        }
        if (got <= 0)
            return 5;
        written += got;
        chunk_done += static_cast<size_t>(got);
        if (chunk_done == count) {
            left -= static_cast<long long>(count);
            chunk_done = 0;
        }
    }
    return exit_status();
}

} // namespace

// Runs the mode FAKE_FILTER_MODE names.
int main(int argc, char** argv)
{
    const char* mode = std::getenv("FAKE_FILTER_MODE");
    std::string name = mode != nullptr ? mode : "";
    if (name == "cat")
        return run_cat(argc, argv);
    if (name == "args")
        return run_args(argc, argv);
    if (name == "flood")
        return run_flood();
    if (name == "hang") {
        if (say_waits())
            std::fprintf(stderr, "DEBUG: waiting for a signal\n");
        for (;;)
            pause();
    }
    std::fprintf(stderr, "ERROR: unknown FAKE_FILTER_MODE '%s'\n", name.c_str());
    return 64;
}
