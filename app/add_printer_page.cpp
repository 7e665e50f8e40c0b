/*
 * Serves the Add Printer web form and creates a printer from what is posted. add_printer_page
 * registers add_printer_resource, which runs for each request to the page. A POST goes to
 * add_from_form, and the string it returns decides the rest: empty means a redirect has been sent,
 * and other text is shown above a new form. Nothing is kept between requests, so a refused form
 * comes back with its fields empty.
 */
#include "add_printer_page.h"

#include <cstring>
#include <string>

#include "cups_device_check.h"
#include "device_list.h"
#include "serial_device.h"
#include "driver.h"

namespace {

constexpr const char* page_path = "/addprinter";
// Counted in bytes, not characters: 64 two-byte UTF-8 letters make 128 bytes and are refused.
constexpr size_t max_name_bytes = 127;

void show_form(pappl_client_t* client, const char* status) {
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return;
  papplClientHTMLHeader(client, "Add Printer", 0);
  papplClientHTMLPuts(client, "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n<h1 class=\"title\">Add Printer</h1>\n");
  // The HTML printf escapes what %s inserts, so the quotes in the name message show as text and do
  // not break the markup.
  if (status != nullptr) papplClientHTMLPrintf(client, "<div class=\"banner\">%s</div>\n", status);
  // Starting the form through PAPPL also adds the hidden session value that papplClientIsValidForm
  // looks for in the post.
  papplClientHTMLStartForm(client, page_path, false);
  papplClientHTMLPuts(client,
                      "<table class=\"form\"><tbody>\n"
                      "<tr><th><label for=\"printer_name\">Name:</label></th><td><input type=\"text\" "
                      "name=\"printer_name\" id=\"printer_name\" required maxlength=\"127\"></td></tr>\n"
                      "<tr><th><label for=\"driver_name\">Driver:</label></th><td><select name=\"driver_name\" "
                      "id=\"driver_name\">");
  for (int i = 0; i < app_driver_count; ++i)
    papplClientHTMLPrintf(client, "<option value=\"%s\">%s</option>", app_drivers[i].name,
                          app_drivers[i].description);
  papplClientHTMLPuts(client,
                      "</select></td></tr>\n"
                      "<tr><th><label for=\"device_uri\">Device:</label></th><td><input type=\"text\" "
                      "name=\"device_uri\" id=\"device_uri\" list=\"devices\" required "
                      "placeholder=\"file:///dev/usb/lp0\"><datalist id=\"devices\">");
  // The devices are looked up anew for each showing. They are only suggestions: any URI can be
  // typed, so add_from_form has to check it.
  for (const found_device& device : list_local_devices())
    papplClientHTMLPrintf(client, "<option value=\"%s\">%s</option>", device.uri.c_str(), device.info.c_str());
  papplClientHTMLPuts(client,
                      "</datalist></td></tr>\n"
                      "<tr><th></th><td><input type=\"submit\" value=\"Add Printer\"></td></tr>\n"
                      "</tbody></table></form>\n</div></div></div>\n");
  papplClientHTMLFooter(client);
}

// The select list does not limit what a client can post, so the name is compared with the table
// again, case included.
bool known_driver(const char* name) {
  for (int i = 0; i < app_driver_count; ++i)
    if (strcmp(app_drivers[i].name, name) == 0) return true;
  return false;
}

// Handles a posted form; returns the message to show, or "" after a
// redirect to the new printer.
std::string add_from_form(pappl_client_t* client) {
  cups_option_t* form = nullptr;
  const int count = papplClientGetForm(client, &form);
  std::string status;
  cups_queue_use use;
  // These pointers lead into form and hold only until cupsFreeOptions; a field that was not posted
  // gives nullptr.
  const char* name = cupsGetOption("printer_name", count, form);
  const char* driver = cupsGetOption("driver_name", count, form);
  const char* uri = cupsGetOption("device_uri", count, form);
  pappl_system_t* system = papplClientGetSystem(client);
  const std::string serial_problem = serial_uri_problem(uri);  // "" for any other scheme
  // The first failed check gives the message, so a form with a bad name and an unknown driver
  // reports only the name. Null tests stand before the calls in the same condition, and use is
  // read only after find_cups_queue has returned true.
  if (!papplClientIsValidForm(client, count, form))
    status = "Invalid form submission.";
  else if (name == nullptr || !valid_printer_name(name))
    status = "Please give the printer a name of 1 to 127 printable characters without / \\ ? ' \" or #.";
  else if (driver == nullptr || !known_driver(driver))
    status = "Please choose one of the drivers.";
  else if (uri == nullptr || !papplDeviceIsSupported(uri))
    status = "Please give a device URI the app can print to, such as file:///dev/usb/lp0.";
  else if (!serial_problem.empty())
    status = serial_problem;
  else if (find_cups_queue(uri, &use))
    status = device_taken_reason(uri, use);
  else {
    // The 0 lets PAPPL pick the printer's ID. The result is also nullptr when the driver callback
    // refuses the device.
    pappl_printer_t* printer = papplPrinterCreate(system, 0, name, driver, "", uri);
    if (printer == nullptr) {
      status = "The printer could not be added (is the name already taken?).";
    } else {
      char path[256];
      papplPrinterGetPath(printer, nullptr, path, sizeof path);
      // This sends the whole response; status stays empty so that the caller does not send a
      // second one.
      papplClientRespondRedirect(client, HTTP_STATUS_FOUND, path);
    }
  }
  cupsFreeOptions(count, form);
  return status;
}

bool add_printer_resource(pappl_client_t* client, void*) {
  // On false PAPPL has already answered the client, so the request counts as handled.
  if (!papplClientHTMLAuthorize(client)) return true;
  if (papplClientGetMethod(client) == HTTP_STATE_POST) {
    const std::string status = add_from_form(client);
    if (status.empty()) return true;
    show_form(client, status.c_str());
    return true;
  }
  show_form(client, nullptr);
  return true;
}

}  // namespace

// The name must not be nullptr; add_from_form tests that first.
bool valid_printer_name(const char* name) {
  const size_t length = strlen(name);
  if (length == 0 || length > max_name_bytes) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
    // characters.
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7F || strchr("/\\?'\"#", byte) != nullptr) return false;
  }
  return true;
}

void add_printer_page(pappl_system_t* system) {
  papplSystemAddResourceCallback(system, page_path, "text/html", add_printer_resource, nullptr);
}
