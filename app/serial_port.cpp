#include "serial_port.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Where the serial ports are.
const char* const serial_port_patterns[] = {"/dev/ttyS[0-9]*", "/dev/ttyUSB[0-9]*", "/dev/ttyACM[0-9]*"};

// Writes the reason an open is refused, closes fd if open, returns -1.
int refuse(int fd, char* reason, size_t reason_size, const char* format, const char* path, const char* detail) {
  snprintf(reason, reason_size, format, path, detail);
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

int open_serial_port(const serial_settings& settings, char* reason, size_t reason_size) {
  const char* path = settings.path.c_str();
  // O_NONBLOCK: a port without CLOCAL yet would wait here for the carrier.
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(-1, reason, reason_size, "Serial port %s cannot be opened: %s.", path, strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
    return refuse(fd, reason, reason_size, "%s is not a character device%s; a serial port is.", path, "");
  termios line;
  if (tcgetattr(fd, &line) != 0)
    return refuse(fd, reason, reason_size, "%s is not a serial port: %s.", path, strerror(errno));
  apply_serial_settings(settings, &line);
  // What the printer sent before the job (a stale XON/XOFF read as plain
  // bytes while the port was set otherwise) is dropped.
  tcflush(fd, TCIFLUSH);
  if (tcsetattr(fd, TCSANOW, &line) != 0)
    return refuse(fd, reason, reason_size, "Serial port %s refused its settings: %s.", path, strerror(errno));
  termios held;
  const char* missing = tcgetattr(fd, &held) == 0 ? serial_setting_not_held(settings, held) : "its settings";
  if (missing != nullptr)
    return refuse(fd, reason, reason_size, "Serial port %s did not take %s of its device URI.", path, missing);
  // Writes block from here on: a printer that holds the line holds the job.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return refuse(fd, reason, reason_size, "Serial port %s cannot be set to blocking writes: %s.", path,
                  strerror(errno));
  return fd;
}

int write_serial_port(int fd, const unsigned char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t written = write(fd, bytes + done, count - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      // A terminal write that takes nothing returns only on a hangup.
      return written == 0 ? EIO : errno;
    }
  }
  return 0;
}

ssize_t read_serial_port(int fd, void* buffer, size_t size, int wait_ms) {
  pollfd wait = {fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&wait, 1, wait_ms)) < 0 && errno == EINTR) {
  }
  if (ready < 0) return -1;
  if (ready == 0 || (wait.revents & POLLIN) == 0) return (wait.revents & (POLLHUP | POLLERR)) != 0 ? -1 : 0;
  ssize_t got;
  while ((got = read(fd, buffer, size)) < 0 && errno == EINTR) {
  }
  return got;
}

void close_serial_port(int fd) {
  // A port that is gone fails the drain at once; the close is all that is left.
  while (tcdrain(fd) != 0 && errno == EINTR) {
  }
  close(fd);
}

bool serial_port_present(const char* path) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  termios line;
  bool present = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && tcgetattr(fd, &line) == 0;
  serial_struct port;
  memset(&port, 0, sizeof port);
  if (present && ioctl(fd, TIOCGSERIAL, &port) == 0 && port.type == PORT_UNKNOWN) present = false;
  close(fd);
  return present;
}

std::vector<std::string> present_serial_ports() {
  std::vector<std::string> ports;
  for (const char* pattern : serial_port_patterns) {
    glob_t paths;
    if (glob(pattern, 0, nullptr, &paths) == 0) {
      for (size_t i = 0; i < paths.gl_pathc; ++i)
        if (serial_port_present(paths.gl_pathv[i])) ports.push_back(paths.gl_pathv[i]);
    }
    globfree(&paths);
  }
  return ports;
}
