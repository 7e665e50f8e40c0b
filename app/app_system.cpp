#include "app_system.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "add_printer_page.h"
#include "cups_device_check.h"
#include "document_filter.h"
#include "driver.h"
#include "heads.h"
#include "job_preview.h"
#include "stream_keeper.h"
#include "serial_device.h"
#include "vendor_options.h"

namespace {

constexpr const char* footer_html =
    "dmpr-app: a printer application for serial-impact dot-matrix printers.";
constexpr const char* strings_path = "/dmpr-app/en.strings";
constexpr int defaults_check_seconds = 1;  // how soon a bad stored default is dropped
constexpr int kept_streams_check_seconds = 10;  // how soon the copy of a job PAPPL forgot goes

// The state file: the state-file option, else a file of the user's.
std::string state_file_of(int count, cups_option_t* options) {
  if (const char* file = cupsGetOption("state-file", count, options)) return file;
  if (getuid() == 0) return "/var/lib/dmpr-app/dmpr-app.state";
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/.dmpr-app.state";
}

pappl_loglevel_t log_level_of(const char* name) {
  if (name == nullptr) return PAPPL_LOGLEVEL_WARN;
  if (strcmp(name, "debug") == 0) return PAPPL_LOGLEVEL_DEBUG;
  if (strcmp(name, "info") == 0) return PAPPL_LOGLEVEL_INFO;
  if (strcmp(name, "warn") == 0) return PAPPL_LOGLEVEL_WARN;
  if (strcmp(name, "error") == 0) return PAPPL_LOGLEVEL_ERROR;
  if (strcmp(name, "fatal") == 0) return PAPPL_LOGLEVEL_FATAL;
  return PAPPL_LOGLEVEL_WARN;
}

// The server-options keywords, as PAPPL's own server sub-command reads them.
pappl_soptions_t server_options_of(const char* list) {
  pappl_soptions_t options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
  if (list == nullptr) return options;
  std::string text(list);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string word = text.substr(start, end - start);
    if (word == "dnssd-host") options |= PAPPL_SOPTIONS_DNSSD_HOST;
    else if (word == "no-multi-queue") options &= ~PAPPL_SOPTIONS_MULTI_QUEUE;
    else if (word == "raw-socket") options |= PAPPL_SOPTIONS_RAW_SOCKET;
    else if (word == "no-web-interface") options &= ~PAPPL_SOPTIONS_WEB_INTERFACE;
    else if (word == "web-log") options |= PAPPL_SOPTIONS_WEB_LOG;
    else if (word == "web-network") options |= PAPPL_SOPTIONS_WEB_NETWORK;
    else if (word == "web-remote") options |= PAPPL_SOPTIONS_WEB_REMOTE;
    else if (word == "web-security") options |= PAPPL_SOPTIONS_WEB_SECURITY;
    else if (word == "web-tls") options |= PAPPL_SOPTIONS_WEB_TLS;
    else if (word == "no-tls") options |= PAPPL_SOPTIONS_NO_TLS;
    start = end + 1;
  }
  return options;
}

// Set when PAPPL has stored a change (it saves the state after every one,
// from Set-Printer-Attributes and from its web forms alike): the printers'
// stored values are then checked (check_changed_printers).
std::atomic<bool> state_changed{false};

// Saves the state to the app's own state file.
bool save_state(pappl_system_t* system, void* context) {
  state_changed = true;
  return papplSystemSaveState(system, static_cast<const std::string*>(context)->c_str());
}

void printer_created(pappl_printer_t* printer, void*) {
  check_printer(printer);
  add_preview_pages(printer);
}

void check_loaded_printer(pappl_printer_t* printer, void*) { check_printer(printer); }

void add_loaded_preview(pappl_printer_t* printer, void*) { add_preview_pages(printer); }

// The spool folder: the spool-directory option, else one of the server's
// own (PAPPL is given the same, so that the kept job streams lie with its
// job files).
std::string spool_folder_of(int count, cups_option_t* options) {
  if (const char* folder = cupsGetOption("spool-directory", count, options)) return folder;
  const char* temporary = getenv("TMPDIR");
  return std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/dmpr-app" +
         std::to_string(getpid()) + ".d";
}

// The driver callback for printers added while the server runs (the Add
// Printer page, the add sub-command, any client's Create-Printer): a device
// a local CUPS queue drives is refused, and PAPPL then adds no printer.
// Printers loaded from the state file come before the server runs, and are
// kept (check_loaded_device).
bool fill_checked_driver(pappl_system_t* system, const char* driver_name, const char* device_uri,
                         const char* device_id, pappl_pr_driver_data_t* data, ipp_t** attributes, void* context) {
  const std::string serial_problem = serial_uri_problem(device_uri);
  if (papplSystemIsRunning(system) && !serial_problem.empty()) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "No printer added: %s", serial_problem.c_str());
    return false;
  }
  cups_queue_use use;
  if (papplSystemIsRunning(system) && find_cups_queue(device_uri, &use)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "No printer added: %s", device_taken_reason(device_uri, use).c_str());
    return false;
  }
  return fill_driver(system, driver_name, device_uri, device_id, data, attributes, context);
}

// A loaded printer whose device a local CUPS queue now drives stays, but
// takes no jobs in this run: the log says why. Nothing of it is stored, so
// the next start checks again.
void check_loaded_device(pappl_printer_t* printer, void*) {
  const char* uri = papplPrinterGetDeviceURI(printer);
  cups_queue_use use;
  if (!find_cups_queue(uri, &use)) return;
  papplLog(papplPrinterGetSystem(printer), PAPPL_LOGLEVEL_WARN, "Printer '%s' takes no jobs: %s",
           papplPrinterGetName(printer), device_taken_reason(uri, use).c_str());
  papplPrinterDisable(printer);
}

// PAPPL stores Set-Printer-Attributes and its web forms' values without
// checking the app's own attributes or the form offsets, and its forms send
// no event; but it saves the state after each change. A timer of the main
// loop then checks every printer and drops what is bad (changing the
// defaults from PAPPL's config-changed event deadlocks, as PAPPL holds the
// printer then). Only after a change: reading a printer's attributes while
// a client's job is checked against them is a race in PAPPL 1.3.1 (both
// walk the same attribute list), which made a job's media-col look
// unsupported. Jobs never use a bad default meanwhile (app_job_settings).
bool check_changed_printers(pappl_system_t* system, void*) {
  if (state_changed.exchange(false)) papplSystemIteratePrinters(system, check_loaded_printer, nullptr);
  return true;  // keep the timer
}

// Drops a form offset beyond the range (sets it to 0). Returns true when
// one was dropped.
bool drop_bad_offsets(pappl_printer_t* printer, pappl_media_col_t& media) {
  bool dropped = false;
  for (int* offset : {&media.top_offset, &media.left_offset}) {
    if (*offset >= -max_form_offset_hmm && *offset <= max_form_offset_hmm) continue;
    papplLog(papplPrinterGetSystem(printer), PAPPL_LOGLEVEL_WARN,
             "Printer '%s': the stored offset %d (1/100 mm) of %s is beyond 5 mm; dropped.",
             papplPrinterGetName(printer), *offset, media.size_name);
    *offset = 0;
    dropped = true;
  }
  return dropped;
}

}  // namespace

bool check_printer(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  pappl_system_t* system = papplPrinterGetSystem(printer);
  if (data.x_default == 0 || data.y_default == 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR,
             "Printer '%s' came up without a resolution: its driver data was refused; the printer is disabled.",
             papplPrinterGetName(printer));
    papplPrinterDisable(printer);
    return false;
  }

  // Drop the stored defaults that are not supported values.
  ipp_t* attributes = papplPrinterGetDriverAttributes(printer);
  if (attributes == nullptr) return true;
  int count = 0;
  cups_option_t* reset = nullptr;
  for (const vendor_option& option : vendor_options) {
    const std::string name = std::string(option.name) + "-default";
    ipp_attribute_t* attribute = ippFindAttribute(attributes, name.c_str(), IPP_TAG_ZERO);
    if (attribute == nullptr) continue;
    char value[256];
    ippAttributeString(attribute, value, sizeof value);
    if (valid_vendor_value(option, value)) continue;
    papplLog(system, PAPPL_LOGLEVEL_WARN, "Printer '%s': the stored %s '%s' is not a supported value; dropped.",
             papplPrinterGetName(printer), name.c_str(), value);
    count = cupsAddOption(option.name, option.default_value, count, &reset);
  }
  ippDelete(attributes);

  // The Media page stores any offset: one beyond the range is dropped too.
  bool media_reset = drop_bad_offsets(printer, data.media_default);
  const bool ready_reset = [&] {
    bool any = false;
    for (int i = 0; i < data.num_source; ++i) any |= drop_bad_offsets(printer, data.media_ready[i]);
    return any;
  }();
  if (ready_reset) papplPrinterSetReadyMedia(printer, data.num_source, data.media_ready);
  if (count > 0 || media_reset) papplPrinterSetDriverDefaults(printer, &data, count, reset);
  cupsFreeOptions(count, reset);
  return true;
}

pappl_system_t* create_app_system(int count, cups_option_t* options, void*) {
  const char* port_text = cupsGetOption("server-port", count, options);
  const int port = port_text != nullptr ? atoi(port_text) : 0;
  const char* hostname = cupsGetOption("listen-hostname", count, options);
  // PAPPL and the stream keeper each keep a copy.
  const std::string spool_folder = spool_folder_of(count, options);
  pappl_system_t* system = papplSystemCreate(
      server_options_of(cupsGetOption("server-options", count, options)),
      cupsGetOption("server-name", count, options) != nullptr ? cupsGetOption("server-name", count, options)
                                                              : "dmpr-app",
      port, "_print,_universal", spool_folder.c_str(),
      cupsGetOption("log-file", count, options), log_level_of(cupsGetOption("log-level", count, options)),
      cupsGetOption("auth-service", count, options), false);
  if (system == nullptr) return nullptr;
  add_serial_scheme();

  // Loopback unless told otherwise: a printer application is a local service.
  papplSystemAddListeners(system, hostname != nullptr ? hostname : "localhost");
  papplSystemSetPrinterDrivers(system, app_driver_count, app_drivers, nullptr, printer_created,
                               fill_checked_driver, nullptr);
  papplSystemSetFooterHTML(system, footer_html);
  papplSystemAddStringsData(system, strings_path, "en", vendor_strings());
  if (const char* group = cupsGetOption("admin-group", count, options)) papplSystemSetAdminGroup(system, group);
  add_printer_page(system);
  add_document_filters(system);
  start_stream_keeper(spool_folder.c_str());

  // The save callback's, for the life of the process (never destroyed:
  // PAPPL may save while the process exits).
  const std::string* state_file = new std::string(state_file_of(count, options));
  if (access(state_file->c_str(), R_OK) == 0 && papplSystemLoadState(system, state_file->c_str())) {
    papplSystemIteratePrinters(system, check_loaded_printer, nullptr);
    papplSystemIteratePrinters(system, check_loaded_device, nullptr);
  }
  papplSystemIteratePrinters(system, add_loaded_preview, nullptr);
  papplSystemSetSaveCallback(system, save_state, const_cast<std::string*>(state_file));
  papplSystemAddTimerCallback(system, 0, defaults_check_seconds, check_changed_printers, nullptr);
  papplSystemAddTimerCallback(system, 0, kept_streams_check_seconds, prune_all_kept_streams, nullptr);
  return system;
}
