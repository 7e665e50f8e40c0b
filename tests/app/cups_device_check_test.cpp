// Which CUPS device URIs name the app's device: the same printer under
// CUPS's spellings of it, and never a queue that points at the app itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cups_device_check.h"

namespace {

struct device_case {
  const char* what;
  const char* app_uri;   // the app printer's device
  const char* cups_uri;  // a CUPS queue's device-uri
  bool same;
};

const device_case device_cases[] = {
    {"the same URI", "file:///dev/usb/lp0", "file:///dev/usb/lp0", true},
    {"CUPS's short file: form", "file:///dev/usb/lp0", "file:/dev/usb/lp0", true},
    {"the parallel backend on the same port", "file:///dev/lp0", "parallel:/dev/lp0", true},
    {"the serial backend with its options", "file:///dev/ttyS0", "serial:/dev/ttyS0?baud=9600+bits=8", true},
    {"the app's options after '?'", "file:///var/spool/forms?ext=prn", "file:///var/spool/forms", true},
    {"another port", "file:///dev/usb/lp0", "file:///dev/usb/lp1", false},
    {"a path that only begins the same", "file:///dev/lp1", "parallel:/dev/lp10", false},
    {"a queue pointing at the app", "file:///dev/usb/lp0", "ipp://localhost:8000/ipp/print/forms", false},
    {"a queue pointing at the app by address", "file:///dev/usb/lp0", "ipp://127.0.0.1:8000/ipp/print/lp0", false},
    {"a network printer's port", "file:///dev/usb/lp0", "socket://printer.example:9100", false},
    {"usb: the same printer, CUPS's interface option", "usb://Maker/Model?serial=A1",
     "usb://Maker/Model?serial=A1&interface=0", true},
    {"usb: the same printer, make in other case", "usb://maker/Model?serial=A1", "usb://Maker/Model?serial=A1", true},
    {"usb: another serial number", "usb://Maker/Model?serial=A1", "usb://Maker/Model?serial=A2", false},
    {"usb: another model", "usb://Maker/Model?serial=A1", "usb://Maker/Other?serial=A1", false},
    {"usb: the app's file: node is not CUPS's usb: printer", "file:///dev/usb/lp0", "usb://Maker/Model?serial=A1",
     false},
    {"socket: the same host and port", "socket://192.0.2.7:9100", "socket://192.0.2.7", true},
    {"socket: another port", "socket://192.0.2.7:9101", "socket://192.0.2.7:9100", false},
    {"socket: is no file path", "socket://192.0.2.7", "file:///192.0.2.7", false},
    {"an unreadable URI", "file:///dev/usb/lp0", "not a uri", false},
};

TEST(SameDevice, CupsSpellingsOfOneDevice) {
  for (const device_case& c : device_cases)
    EXPECT_EQ(same_device(c.app_uri, c.cups_uri), c.same) << c.what << ": " << c.app_uri << " against " << c.cups_uri;
}

// A symbolic link and the node it leads to are one device.
TEST(SameDevice, FollowsSymbolicLinks) {
  char folder[] = "/tmp/dmpr-device-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string node = std::string(folder) + "/lp0";
  const std::string link = std::string(folder) + "/printer";
  FILE* file = fopen(node.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  ASSERT_EQ(symlink(node.c_str(), link.c_str()), 0);
  EXPECT_TRUE(same_device(("file://" + link).c_str(), ("file:" + node).c_str()));
  EXPECT_TRUE(same_device(("file://" + node).c_str(), ("parallel:" + link).c_str()));
  unlink(link.c_str());
  unlink(node.c_str());
  rmdir(folder);
}

// With no scheduler at the default server, nothing is found and nothing
// waits: the check is skipped.
TEST(FindCupsQueue, NoSchedulerIsNoQueue) {
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);  // port 1: nobody listens there
  cups_queue_use use;
  EXPECT_FALSE(find_cups_queue("file:///dev/usb/lp0", &use));
  unsetenv("CUPS_SERVER");
}

}  // namespace
