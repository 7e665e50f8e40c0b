#include "cups_device_check.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cups/cups.h>

namespace {

// A device URI in parts, as libcups separates it.
struct device_name {
  std::string scheme;
  std::string host;      // usb: the make; socket: the host
  std::string path;      // the resource before any '?'
  std::string query;     // after the '?', without it
  int port = 0;          // socket: the port (libcups gives 9100 when the URI has none)
};

// Separates a URI into name; false when libcups cannot read it.
bool split_uri(const char* uri, device_name* name) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                      resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return false;
  name->scheme = scheme;
  name->host = host;
  name->port = port;
  const char* query = strchr(resource, '?');
  name->path.assign(resource, query != nullptr ? static_cast<size_t>(query - resource) : strlen(resource));
  name->query = query != nullptr ? query + 1 : "";
  return true;
}

// The value of one name=value option of a query ("serial=A1&interface=0"),
// or "" when it has none.
std::string query_value(const std::string& query, const char* key) {
  const std::string wanted = std::string(key) + "=";
  size_t start = 0;
  while (start <= query.size()) {
    const size_t end = std::min(query.find('&', start), query.size());
    if (query.compare(start, wanted.size(), wanted) == 0)
      return query.substr(start + wanted.size(), end - start - wanted.size());
    start = end + 1;
  }
  return "";
}

// A device path with its symbolic links followed (/dev/usb/lp0 may be a link
// to the node another name reaches), or as given when it does not exist.
std::string real_device_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// CUPS's schemes for a device node: its file backend and its parallel and
// serial port backends, which take the node's path.
bool names_device_node(const std::string& scheme) {
  return scheme == "file" || scheme == "parallel" || scheme == "serial";
}

// Whether the default server is this machine's: its local socket or a
// loopback address. A remote scheduler's devices are another machine's.
bool local_server(const char* server) {
  if (server == nullptr || server[0] == '\0') return false;
  if (server[0] == '/') return true;
  return strcasecmp(server, "localhost") == 0 || strncmp(server, "127.", 4) == 0 || strcmp(server, "::1") == 0 ||
         strcmp(server, "[::1]") == 0;
}

// Checks the queues of a CUPS-Get-Printers response, one printer group
// at a time. Returns true with the first queue on app_uri's device.
bool find_in_response(ipp_t* response, const char* app_uri, cups_queue_use* use) {
  ipp_attribute_t* attribute = ippFirstAttribute(response);
  while (attribute != nullptr) {
    if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER) {
      attribute = ippNextAttribute(response);
      continue;
    }
    const char* queue = nullptr;
    const char* device = nullptr;
    for (; attribute != nullptr && ippGetGroupTag(attribute) == IPP_TAG_PRINTER;
         attribute = ippNextAttribute(response)) {
      const char* name = ippGetName(attribute);
      if (name == nullptr) continue;
      if (strcmp(name, "printer-name") == 0) queue = ippGetString(attribute, 0, nullptr);
      if (strcmp(name, "device-uri") == 0) device = ippGetString(attribute, 0, nullptr);
    }
    if (queue != nullptr && device != nullptr && same_device(app_uri, device)) {
      use->queue = queue;
      use->device_uri = device;
      return true;
    }
  }
  return false;
}

}  // namespace

bool same_device(const char* app_uri, const char* cups_uri) {
  if (app_uri == nullptr || cups_uri == nullptr) return false;
  if (strcmp(app_uri, cups_uri) == 0) return true;
  device_name app, cups;
  if (!split_uri(app_uri, &app) || !split_uri(cups_uri, &cups)) return false;
  if (app.scheme == "file" && names_device_node(cups.scheme))
    return !app.path.empty() && real_device_path(app.path) == real_device_path(cups.path);
  if (app.scheme == "usb" && cups.scheme == "usb")
    return strcasecmp(app.host.c_str(), cups.host.c_str()) == 0 && app.path == cups.path &&
           query_value(app.query, "serial") == query_value(cups.query, "serial");
  if (app.scheme == "socket" && cups.scheme == "socket")
    return strcasecmp(app.host.c_str(), cups.host.c_str()) == 0 && app.port == cups.port;
  return false;
}

bool find_cups_queue(const char* app_uri, cups_queue_use* use) {
  const char* server = cupsServer();
  if (app_uri == nullptr || !local_server(server)) return false;
  http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, cups_connect_timeout_ms,
                              nullptr);
  if (http == nullptr) return false;  // no scheduler runs: nothing to check
  httpSetTimeout(http, cups_answer_timeout_s, nullptr, nullptr);

  static const char* const wanted[] = {"printer-name", "device-uri"};
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t* response = cupsDoRequest(http, request, "/");  // frees the request
  const bool found = response != nullptr && find_in_response(response, app_uri, use);
  ippDelete(response);
  httpClose(http);
  return found;
}

std::string device_taken_reason(const char* uri, const cups_queue_use& use) {
  // No quotes: the app's log would write them as \" and \'.
  return std::string("The device ") + uri + " is already driven by the CUPS queue " + use.queue + " (" +
         use.device_uri +
         "); a printer takes jobs from one driver only: delete that queue, or point it at the app "
         "(ipp://localhost:PORT/ipp/print/NAME).";
}

bool check_add_command(int argc, char* argv[]) {
  if (argc < 2 || strcmp(argv[1], "add") != 0) return true;
  for (int i = 2; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "-v") != 0) continue;
    cups_queue_use use;
    if (!find_cups_queue(argv[i + 1], &use)) return true;
    fprintf(stderr, "%s: %s\n", argv[0], device_taken_reason(argv[i + 1], use).c_str());
    return false;
  }
  return true;
}
