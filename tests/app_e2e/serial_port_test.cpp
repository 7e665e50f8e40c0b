// The serial: scheme's own parts: what a device URI sets and what it is
// refused for, the termios a port is given, and the checks of a port on
// real pseudo-terminals, /dev/null and plain files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "serial_port.h"
#include "serial_settings.h"

namespace {

// A pseudo-terminal pair: the slave side is the port, the master the printer.
struct pty_pair {
  int master = -1;
  std::string slave;
  pty_pair() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  ~pty_pair() {
    if (master >= 0) close(master);
  }
  pty_pair(const pty_pair&) = delete;
  pty_pair& operator=(const pty_pair&) = delete;
};

serial_settings parsed(const std::string& uri) {
  serial_settings settings;
  char reason[512] = "";
  EXPECT_EQ(parse_serial_uri(uri.c_str(), &settings, reason, sizeof reason), 0) << uri << ": " << reason;
  return settings;
}

// A plain file of the test's own.
std::string plain_file() {
  char path[] = "/tmp/serial_port_test_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}

TEST(SerialUri, KeysSetTheirSettings) {
  struct uri_case {
    const char* uri;
    const char* path;
    uint32_t baud;
    uint8_t bits;
    serial_parity parity;
    uint8_t stop;
    serial_flow flow;
  } cases[] = {
      {"serial:/dev/ttyS0", "/dev/ttyS0", 9600, 8, PARITY_NONE, 1, FLOW_XONXOFF},
      {"serial:/dev/ttyUSB0?baud=115200&bits=7&parity=even&stop=2&flow=rtscts", "/dev/ttyUSB0", 115200, 7,
       PARITY_EVEN, 2, FLOW_RTSCTS},
      {"serial:/dev/ttyS1?flow=none&parity=odd", "/dev/ttyS1", 9600, 8, PARITY_ODD, 1, FLOW_NONE},
      {"serial:/dev/serial/by-id/usb-adapter-if00-port0?baud=300", "/dev/serial/by-id/usb-adapter-if00-port0", 300,
       8, PARITY_NONE, 1, FLOW_XONXOFF},
  };
  for (const uri_case& c : cases) {
    const serial_settings s = parsed(c.uri);
    EXPECT_EQ(s.path, c.path) << c.uri;
    EXPECT_EQ(s.baud, c.baud) << c.uri;
    EXPECT_EQ(s.data_bits, c.bits) << c.uri;
    EXPECT_EQ(s.parity, c.parity) << c.uri;
    EXPECT_EQ(s.stop_bits, c.stop) << c.uri;
    EXPECT_EQ(s.flow, c.flow) << c.uri;
  }
}

// The URI the device list offers for a port is one the scheme takes, with
// the default settings.
TEST(SerialUri, ListedUriGivesTheDefaults) {
  const std::string uri = default_serial_uri("/dev/ttyUSB3");
  EXPECT_EQ(uri, "serial:/dev/ttyUSB3?baud=9600&flow=xonxoff");
  const serial_settings s = parsed(uri);
  EXPECT_EQ(s.path, "/dev/ttyUSB3");
  EXPECT_EQ(s.baud, default_baud);
  EXPECT_EQ(s.data_bits, default_data_bits);
  EXPECT_EQ(s.parity, default_parity);
  EXPECT_EQ(s.stop_bits, default_stop_bits);
  EXPECT_EQ(s.flow, default_flow);
}

TEST(SerialUri, RefusedWithTheReason) {
  struct refused_case {
    const char* uri;
    const char* reason_part;  // the reason names what is wrong
  } cases[] = {
      {"serial:/dev/ttyS0?speed=9600", "unknown key 'speed'"},
      {"serial:/dev/ttyS0?baud=12345", "baud=12345, not a rate"},
      {"serial:/dev/ttyS0?baud=9600x", "baud=9600x"},
      {"serial:/dev/ttyS0?baud=-9600", "baud=-9600"},
      {"serial:/dev/ttyS0?baud=", "baud=, not"},
      {"serial:/dev/ttyS0?bits=9", "bits=9, not 7, 8"},
      {"serial:/dev/ttyS0?parity=mark", "parity=mark, not none, even, odd"},
      {"serial:/dev/ttyS0?stop=1.5", "stop=1.5"},
      {"serial:/dev/ttyS0?flow=XONXOFF", "flow=XONXOFF, not xonxoff, rtscts, none"},
      {"serial:/dev/ttyS0?flow=xonxoff&flow=none", "gives flow twice"},
      {"serial:/dev/ttyS0?", "'' where a key=value pair belongs"},
      {"serial:/dev/ttyS0?baud=9600&", "'' where a key=value pair belongs"},
      {"serial:/dev/ttyS0?baud=9600&&flow=none", "'' where a key=value pair belongs"},
      {"serial:/dev/ttyS0?baud", "'baud' where a key=value pair belongs"},
      {"serial:ttyS0", "absolute path"},
      {"serial:/", "absolute path"},
      {"serial:", "absolute path"},
      {"file:/dev/ttyS0", "does not begin with serial:"},
      {"serial:/dev/tty\x01S0", "control character"},
      {"serial:/dev/ttyS0#9600", "'#'"},
  };
  for (const refused_case& c : cases) {
    serial_settings settings;
    char reason[512] = "";
    EXPECT_EQ(parse_serial_uri(c.uri, &settings, reason, sizeof reason), 22) << c.uri;
    EXPECT_NE(std::string(reason).find(c.reason_part), std::string::npos) << c.uri << " gave: " << reason;
  }
}

// The termios a port gets, from a termios with every flag set, so that a
// bit the settings must clear and do not shows.
TEST(SerialTermios, RawWithTheFrameAndFlowControl) {
  struct termios_case {
    const char* uri;
    tcflag_t size;      // CS7 or CS8
    tcflag_t frame;     // PARENB, PARODD, CSTOPB as they must be
    bool ixon, crtscts;
    speed_t speed;
  } cases[] = {
      {"serial:/p", CS8, 0, true, false, B9600},
      {"serial:/p?bits=7&parity=even&stop=2&flow=rtscts&baud=2400", CS7, PARENB | CSTOPB, false, true, B2400},
      {"serial:/p?parity=odd&flow=none&baud=230400", CS8, PARENB | PARODD, false, false, B230400},
  };
  for (const termios_case& c : cases) {
    termios t;
    memset(&t, 0xFF, sizeof t);
    apply_serial_settings(parsed(c.uri), &t);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.uri;
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CSTOPB), c.frame) << c.uri;
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.crtscts) << c.uri;
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon) << c.uri;
    // Only XON resumes, and the app sends no XOFF of its own.
    EXPECT_EQ(t.c_iflag & (IXANY | IXOFF), 0u) << c.uri;
    EXPECT_EQ(t.c_cc[VSTART], 0x11) << c.uri;
    EXPECT_EQ(t.c_cc[VSTOP], 0x13) << c.uri;
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD)) << c.uri;
    // Binary both ways: no output processing, no line editing, no bit
    // stripping or line-end translation of what the printer sends.
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.uri;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.uri;
    EXPECT_EQ(t.c_iflag & (ISTRIP | ICRNL | INLCR | IGNCR | PARMRK), 0u) << c.uri;
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.uri;
    EXPECT_EQ(cfgetispeed(&t), c.speed) << c.uri;
  }
}

// A port is a character device that is a terminal and holds the settings;
// anything else is refused with the reason.
TEST(SerialPort, OpenRefusesWhatIsNoPort) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave.empty());
  const std::string file = plain_file();
  struct open_case {
    std::string uri;
    const char* reason_part;
  } cases[] = {
      {"serial:/nonexistent/ttyS9", "cannot be opened"},
      {"serial:" + file, "not a character device"},
      {"serial:/dev/null", "not a serial port"},
      // A pseudo-terminal keeps 8 data bits whatever it is asked, and says
      // nothing: the port is checked for what it took.
      {"serial:" + pty.slave + "?bits=7", "did not take the data bits"},
  };
  for (const open_case& c : cases) {
    char reason[512] = "";
    const int fd = open_serial_port(parsed(c.uri), reason, sizeof reason);
    EXPECT_EQ(fd, -1) << c.uri;
    if (fd >= 0) close(fd);
    EXPECT_NE(std::string(reason).find(c.reason_part), std::string::npos) << c.uri << " gave: " << reason;
  }
  unlink(file.c_str());
}

// An open port holds the settings, writes block, and what is written comes
// out at the other end unchanged, flow-control bytes and all.
TEST(SerialPort, OpensSetAndWritesBinaryUnchanged) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave.empty());
  char reason[512] = "";
  const int fd = open_serial_port(parsed("serial:" + pty.slave + "?baud=115200&stop=2&flow=rtscts"), reason,
                                  sizeof reason);
  ASSERT_GE(fd, 0) << reason;
  termios held;
  ASSERT_EQ(tcgetattr(fd, &held), 0);
  EXPECT_EQ(cfgetospeed(&held), static_cast<speed_t>(B115200));
  EXPECT_NE(held.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(held.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(held.c_iflag & IXON, 0u);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

  const unsigned char data[] = {0x1B, 0x2A, 0x27, 0x11, 0x13, 0x0A, 0x0D, 0x00, 0xFF, 0x13, 0x11, 0x7F};
  EXPECT_EQ(write_serial_port(fd, data, sizeof data), 0);
  close_serial_port(fd);
  unsigned char got[sizeof data];
  size_t have = 0;
  while (have < sizeof got) {
    const ssize_t n = read(pty.master, got + have, sizeof got - have);
    ASSERT_GT(n, 0);
    have += static_cast<size_t>(n);
  }
  EXPECT_EQ(memcmp(got, data, sizeof data), 0);
}

// A port whose other end is gone fails the write at once (EIO), and the
// close after it does not wait for a drain that cannot happen.
TEST(SerialPort, WriteFailsWhenThePrinterHangsUp) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave.empty());
  char reason[512] = "";
  const int fd = open_serial_port(parsed("serial:" + pty.slave), reason, sizeof reason);
  ASSERT_GE(fd, 0) << reason;
  close(pty.master);
  pty.master = -1;
  const unsigned char data[] = {0x1B, 0x40};
  EXPECT_EQ(write_serial_port(fd, data, sizeof data), EIO);
  close_serial_port(fd);
}

// The device list offers terminals only: a pseudo-terminal is one, /dev/null
// (a character device), a plain file and a missing node are not.
TEST(SerialPort, PresentOnlyWhenATerminal) {
  pty_pair pty;
  ASSERT_FALSE(pty.slave.empty());
  const std::string file = plain_file();
  EXPECT_TRUE(serial_port_present(pty.slave.c_str()));
  EXPECT_FALSE(serial_port_present("/dev/null"));
  EXPECT_FALSE(serial_port_present(file.c_str()));
  EXPECT_FALSE(serial_port_present("/nonexistent/ttyUSB0"));
  unlink(file.c_str());
}

}  // namespace
