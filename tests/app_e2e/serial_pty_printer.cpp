// A serial printer for the tests: the master side of a pseudo-terminal
// pair, whose slave side the app opens as serial:/dev/pts/N. It keeps every
// byte the app sends and writes them to a file at the end; it can hold the
// app back with XOFF after a number of bytes, or hang up after a number of
// bytes, as a printer that is switched off.
//
//   serial_pty_printer --out FILE [--pause-after BYTES | --hang-up-after BYTES]
//
// Lines on standard output, for the test to wait on:
//   port PATH       the slave side, ready to be opened
//   paused BYTES    XOFF sent after BYTES and the port stopped by it
//   resumed HELD    XON sent; HELD bytes came between the XOFF and the XON
//   hung-up BYTES   the master closed after BYTES
//   received BYTES  the end: all BYTES are in FILE
// Lines on standard input: "resume" (send XON), "finish" (or end of input):
// read what is left once the app has closed the port, write FILE, exit.
//
// With a real serial printer the bytes from the computer are data, binary
// bit images that may hold 0x11 and 0x13, and the bytes from the printer
// are its XON (0x11) and XOFF (0x13). The master's writes here are the
// printer's transmissions: the slave's input processing (IXON, set by the
// app) reads them as flow control, as a serial port's would. The master
// itself does no input processing, so the data reaches this reader unchanged.
//
// No clock anywhere: the reader pauses on a byte count, and learns that the
// port stopped from the pseudo-terminal's packet mode (TIOCPKT_STOP), which
// the kernel reports when the slave's line discipline acts on the XOFF.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned char xon = 0x11;   // DC1: the printer takes more
constexpr unsigned char xoff = 0x13;  // DC3: the printer's buffer is full

// The most bytes that may still come after an XOFF in a correct app: what
// the pseudo-terminal holds in its buffers when the port stops. Linux holds
// about 14 KiB (an 8 KiB flip buffer and the 4 KiB line discipline buffer);
// the bound leaves room for other kernels. A port that does not stop lets
// the rest of the job through, far more than this.
constexpr size_t max_bytes_after_xoff = 64 * 1024;

enum reader_state { READING, AWAITING_STOP, PAUSED };

struct printer {
  int master;
  int own_slave;              // held open so that the app's closes do not end the reading
  std::vector<unsigned char> received;
  size_t pause_after;         // 0: never
  size_t hang_up_after;       // 0: never
  reader_state state;
  bool paused_once;
  size_t xoff_at;             // bytes received when the XOFF was sent
  bool failed;
};

// One line for the test: WORD NUMBER.
void say(const char* word, size_t number) {
  printf("%s %zu\n", word, number);
  fflush(stdout);
}

// Reports a fault; the printer exits 1 at its end.
void fail(printer* p, const char* message) {
  fprintf(stderr, "FAIL: %s\n", message);
  p->failed = true;
}

// Sends one byte from the printer (XON or XOFF).
bool write_byte(int fd, unsigned char byte) {
  ssize_t written;
  while ((written = write(fd, &byte, 1)) < 0 && errno == EINTR) {
  }
  return written == 1;
}

// Reads one packet from the master. Returns false at the end (EIO: no
// slave side open any more). Data goes to received; a status byte that
// says the port stopped moves an awaited pause on.
bool read_packet(printer* p) {
  unsigned char packet[65536];
  ssize_t got;
  while ((got = read(p->master, packet, sizeof packet)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return false;
  if (packet[0] == TIOCPKT_DATA) {
    p->received.insert(p->received.end(), packet + 1, packet + got);
  } else if ((packet[0] & TIOCPKT_STOP) != 0 && p->state == AWAITING_STOP) {
    p->state = PAUSED;
    say("paused", p->xoff_at);
  }
  return true;
}

// Writes what the printer received to path.
bool write_file(const printer& p, const char* path) {
  FILE* out = fopen(path, "wb");
  if (out == nullptr) return false;
  const bool written =
      p.received.empty() || fwrite(p.received.data(), 1, p.received.size(), out) == p.received.size();
  return fclose(out) == 0 && written;
}

// Reads until the app has closed the port and everything it sent is in.
void read_to_end(printer* p) {
  if (p->own_slave >= 0) close(p->own_slave);
  p->own_slave = -1;
  while (read_packet(p)) {
  }
}

// One command from the test. Returns false for "finish" and end of input.
bool take_command(printer* p) {
  char line[64];
  if (fgets(line, sizeof line, stdin) == nullptr) return false;
  if (strcmp(line, "finish\n") == 0) return false;
  if (strcmp(line, "resume\n") == 0 && p->state == PAUSED) {
    const size_t held = p->received.size() - p->xoff_at;
    if (held > max_bytes_after_xoff) fail(p, "the app went on writing after the XOFF");
    if (!write_byte(p->master, xon)) fail(p, "the XON could not be sent");
    p->state = READING;
    say("resumed", held);
    return true;
  }
  fail(p, "unknown command or no pause to resume");
  return true;
}

// Makes the pseudo-terminal pair in packet mode, opens the slave side
// itself and says the port's path. Returns 0, or -1.
int open_printer(printer* p) {
  p->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int packet_mode = 1;
  if (p->master < 0 || grantpt(p->master) != 0 || unlockpt(p->master) != 0 ||
      ioctl(p->master, TIOCPKT, &packet_mode) != 0)
    return -1;
  const char* slave = ptsname(p->master);
  if (slave == nullptr) return -1;
  const std::string path(slave);
  p->own_slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p->own_slave < 0) return -1;
  printf("port %s\n", path.c_str());
  fflush(stdout);
  return 0;
}

// The reading loop, until "finish" or a hang-up.
void run(printer* p, const char* out_path) {
  bool open_input = true;
  while (open_input) {
    // Waiting for the stop, the reader takes no data: the app can fill the
    // pseudo-terminal's buffers, no more, so what comes after the stop is
    // bounded whatever the scheduler does. The kernel wakes a poller on the
    // stop with POLLIN only, so the wait asks for POLLIN too, and while
    // only data is there it yields and asks again until POLLPRI (a status
    // byte) comes. It watches its own slave side as well: an XOFF that the
    // port takes as a plain byte arrives there.
    const bool awaiting_stop = p->state == AWAITING_STOP;
    pollfd waits[3] = {{p->master, POLLIN | POLLPRI, 0}, {0, POLLIN, 0}, {p->own_slave, POLLIN, 0}};
    const nfds_t count = awaiting_stop ? 3 : 2;
    if (poll(waits, count, -1) < 0) {
      if (errno == EINTR) continue;
      fail(p, "poll failed");
      break;
    }
    if (awaiting_stop && (waits[2].revents & POLLIN) != 0) {
      fail(p, "the XOFF reached the port as a plain byte: the app did not turn on XON/XOFF");
      break;
    }
    const short ready = awaiting_stop ? POLLPRI : (POLLIN | POLLPRI);
    if ((waits[0].revents & ready) != 0) {
      if (!read_packet(p)) break;
    } else if (awaiting_stop && (waits[1].revents & (POLLIN | POLLHUP)) == 0) {
      sched_yield();
      continue;
    }
    if (p->pause_after > 0 && !p->paused_once && p->received.size() >= p->pause_after) {
      p->paused_once = true;
      p->xoff_at = p->received.size();
      if (!write_byte(p->master, xoff)) fail(p, "the XOFF could not be sent");
      p->state = AWAITING_STOP;
    }
    if (p->hang_up_after > 0 && p->received.size() >= p->hang_up_after) {
      close(p->master);
      close(p->own_slave);
      say("hung-up", p->received.size());
      if (!write_file(*p, out_path)) fail(p, "the output file could not be written");
      return;
    }
    if ((waits[1].revents & (POLLIN | POLLHUP)) != 0) open_input = take_command(p);
  }
  read_to_end(p);
  if (!write_file(*p, out_path)) fail(p, "the output file could not be written");
  say("received", p->received.size());
}

}  // namespace

int main(int argc, char** argv) {
  printer p{};
  p.own_slave = -1;
  const char* out_path = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--out") == 0) out_path = argv[i + 1];
    else if (strcmp(argv[i], "--pause-after") == 0) p.pause_after = strtoul(argv[i + 1], nullptr, 10);
    else if (strcmp(argv[i], "--hang-up-after") == 0) p.hang_up_after = strtoul(argv[i + 1], nullptr, 10);
  }
  if (out_path == nullptr || argc % 2 == 0) {
    fprintf(stderr, "usage: serial_pty_printer --out FILE [--pause-after BYTES | --hang-up-after BYTES]\n");
    return 2;
  }
  if (open_printer(&p) != 0) {
    perror("serial_pty_printer: pseudo-terminal");
    return 1;
  }
  run(&p, out_path);
  return p.failed ? 1 : 0;
}
