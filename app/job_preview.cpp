#include "job_preview.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "app_settings.h"
#include "alignment_preview.h"
#include "stream_keeper.h"

namespace {

constexpr const char* page_subpath = "preview";
constexpr const char* png_subpath = "preview.png";
constexpr const char* alignment_subpath = "alignment.png";
constexpr const char* link_label = "Preview";
constexpr uint32_t css_pixels_per_inch = 96;  // how large a browser shows an inch
constexpr int max_id_digits = 9;              // every id below INT_MAX

// The paths already registered: PAPPL keeps a resource for the life of the
// server, and a printer made again under the same name finds it there.
std::mutex registered_lock;
std::set<std::string> registered_paths;

// Answers with an HTTP error; PAPPL writes the status's own short text.
bool respond_error(pappl_client_t* client, http_status_t status) {
  papplClientRespond(client, status, nullptr, nullptr, 0, 0);
  return true;
}

// A query value as an id: 1 to 9 decimal digits, no sign, no leading zero.
// Returns false for anything else.
bool parse_id(const char* text, int* value) {
  const size_t length = strlen(text);
  if (length == 0 || length > max_id_digits || text[0] == '0') return false;
  int number = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
  }
  *value = number;
  return true;
}

// The printer whose page path (with subpath) is the request's path.
struct path_search {
  std::string path;
  const char* subpath;
  pappl_printer_t* printer;
};

// For papplSystemIteratePrinters: keeps the printer whose path matches.
void match_printer(pappl_printer_t* printer, void* context) {
  auto* search = static_cast<path_search*>(context);
  char path[1024];
  if (search->printer == nullptr && papplPrinterGetPath(printer, search->subpath, path, sizeof path) != nullptr &&
      search->path == path)
    search->printer = printer;
}

// The printer a request is for, found by the request's path (resources
// are not removed with their printer, so a path can outlive it).
pappl_printer_t* request_printer(pappl_client_t* client, const char* subpath) {
  const char* uri = papplClientGetURI(client);
  if (uri == nullptr) return nullptr;
  path_search search{uri, subpath, nullptr};
  search.path = search.path.substr(0, search.path.find('?'));
  papplSystemIteratePrinters(papplClientGetSystem(client), match_printer, &search);
  return search.printer;
}

// The request's query: only the names in allowed, each a valid id. Returns
// 0 with the ids set (0 where not given), or the HTTP status to answer.
http_status_t read_query(pappl_client_t* client, const char* const* allowed, int* const* values) {
  for (int i = 0; allowed[i] != nullptr; ++i) *values[i] = 0;
  cups_option_t* form = nullptr;
  const int count = papplClientGetForm(client, &form);
  http_status_t status = HTTP_STATUS_OK;
  for (int n = 0; n < count && status == HTTP_STATUS_OK; ++n) {
    int i = 0;
    while (allowed[i] != nullptr && strcmp(allowed[i], form[n].name) != 0) ++i;
    if (allowed[i] == nullptr || !parse_id(form[n].value, values[i])) status = HTTP_STATUS_BAD_REQUEST;
  }
  cupsFreeOptions(count, form);
  return status;
}

// The checks every request of these pages passes: a GET, authorized, of a
// printer that exists. Returns the printer, or nullptr when answered.
pappl_printer_t* checked_request(pappl_client_t* client, const char* subpath) {
  if (papplClientGetMethod(client) != HTTP_STATE_GET) {
    respond_error(client, HTTP_STATUS_METHOD_NOT_ALLOWED);
    return nullptr;
  }
  if (!papplClientHTMLAuthorize(client)) return nullptr;
  pappl_printer_t* printer = request_printer(client, subpath);
  if (printer == nullptr) respond_error(client, HTTP_STATUS_NOT_FOUND);
  return printer;
}

// A length in hundredths of a millimetre as millimetres for people.
std::string millimetres(int hundredths_mm) {
  char text[32];
  snprintf(text, sizeof text, "%.2f mm", hundredths_mm / 100.0);
  return text;
}

// One row of the job list.
void show_job_row(pappl_client_t* client, pappl_printer_t* printer, int job_id, int chosen, const char* page_path) {
  pappl_job_t* job = papplPrinterFindJob(printer, job_id);
  if (job == nullptr) return;
  const char* name = papplJobGetName(job);
  const char* state = ippEnumString("job-state", static_cast<int>(papplJobGetState(job)));
  papplClientHTMLPrintf(client, "<tr><td>%d</td><td>%s</td><td>%s</td><td>", job_id, name != nullptr ? name : "",
                        state);
  if (job_id == chosen)
    papplClientHTMLPuts(client, "shown below");
  else
    papplClientHTMLPrintf(client, "<a class=\"btn\" href=\"%s?job=%d\">Show</a>", page_path, job_id);
  papplClientHTMLPuts(client, "</td></tr>\n");
}

// The chosen job's pages, each as an image of its true size.
void show_job_pages(pappl_client_t* client, pappl_printer_t* printer, int job_id, const char* png_path) {
  std::vector<unsigned char> bytes;
  kept_sheet kept{};
  if (!read_kept_stream(printer, job_id, bytes, &kept)) return;
  preview_sheet sheet = printer_sheet(printer);
  sheet.width = hmm_to_page_units(kept.width);
  sheet.left_margin = hmm_to_page_units(kept.left_margin);
  stream_preview preview;
  const size_t pages = preview_pages(bytes.data(), bytes.size(), sheet, preview);

  pappl_job_t* job = papplPrinterFindJob(printer, job_id);
  const char* name = job != nullptr ? papplJobGetName(job) : nullptr;
  papplClientHTMLPrintf(client, "<h2 class=\"title\">Job %d: %s</h2>\n", job_id, name != nullptr ? name : "");
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  papplClientHTMLPrintf(client,
                        "<p>%s page(s), %s bytes to the printer. The form's offsets now (Media page): %s down, "
                        "%s right; the red lines cross where they put the top left corner of the print. The "
                        "shaded paper is outside the printable area.</p>\n",
                        std::to_string(pages).c_str(), std::to_string(bytes.size()).c_str(),
                        millimetres(data.media_default.top_offset).c_str(),
                        millimetres(data.media_default.left_offset).c_str());
  if (const diagnostic* fault = first_diagnostic(preview.diagnostics, DIAGNOSTIC_ERROR))
    papplClientHTMLPrintf(client, "<div class=\"banner\">At byte %s: %s</div>\n", std::to_string(fault->offset).c_str(),
                          fault->text.c_str());
  for (size_t i = 0; i < pages; ++i) {
    const printed_page& page = preview.run.pages[i];
    const uint64_t length = page.settings.page_length != 0 ? page.settings.page_length : page.extent_bottom;
    const uint64_t width_css = uint64_t{sheet.width} * css_pixels_per_inch / unit_step_per_inch;
    const uint64_t height_css = length * css_pixels_per_inch / unit_step_per_inch;
    const std::string number = std::to_string(i + 1);
    // papplClientHTMLPrintf knows %d and %s (escaped), not the size_t forms.
    papplClientHTMLPrintf(client,
                          "<h3>Page %s</h3>\n<p><img src=\"%s?job=%d&amp;page=%s\" alt=\"Job %d, page %s\" "
                          "width=\"%s\" height=\"%s\" style=\"max-width:100%%;height:auto;border:1px solid "
                          "#888\"></p>\n",
                          number.c_str(), png_path, job_id, number.c_str(), job_id, number.c_str(),
                          std::to_string(width_css).c_str(), std::to_string(height_css != 0 ? height_css : 1).c_str());
  }
}

// The Preview page: the kept jobs, and the chosen one's pages.
bool preview_page(pappl_client_t* client, void*) {
  pappl_printer_t* printer = checked_request(client, page_subpath);
  if (printer == nullptr) return true;
  int job_id = 0;
  const char* names[] = {"job", nullptr};
  int* values[] = {&job_id};
  const http_status_t query = read_query(client, names, values);
  if (query != HTTP_STATUS_OK) return respond_error(client, query);

  const std::vector<int> ids = kept_job_ids(printer);
  if (job_id == 0 && !ids.empty()) job_id = ids.front();
  if (job_id != 0 && std::find(ids.begin(), ids.end(), job_id) == ids.end())
    return respond_error(client, HTTP_STATUS_NOT_FOUND);

  char page_path[1024], png_path[1024];
  papplPrinterGetPath(printer, page_subpath, page_path, sizeof page_path);
  papplPrinterGetPath(printer, png_subpath, png_path, sizeof png_path);
  // The printer header writes the status line itself (papplClientHTMLHeader
  // does not).
  papplClientHTMLPrinterHeader(client, printer, "Preview", 0, nullptr, nullptr);
  papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\">\n");
  if (ids.empty()) {
    papplClientHTMLPuts(client, "<p>No job to show: the printer keeps the streams of its last jobs only.</p>\n");
  } else {
    papplClientHTMLPuts(client,
                        "<table class=\"list\"><thead><tr><th>Job</th><th>Name</th><th>State</th><th></th></tr>"
                        "</thead><tbody>\n");
    for (int id : ids) show_job_row(client, printer, id, job_id, page_path);
    papplClientHTMLPuts(client, "</tbody></table>\n");
    show_job_pages(client, printer, job_id, png_path);
  }
  char alignment_path[1024];
  papplPrinterGetPath(printer, alignment_subpath, alignment_path, sizeof alignment_path);
  papplClientHTMLPrintf(client,
                        "<h2 class=\"title\">Alignment page</h2>\n<p>The test page as it would print now, with the "
                        "form's offsets in force: hold it against the form before printing on it.</p>\n"
                        "<p><img src=\"%s\" alt=\"The alignment page\" style=\"border: thin solid gray;\"></p>\n",
                        alignment_path);
  papplClientHTMLPuts(client, "</div></div>\n");
  papplClientHTMLPrinterFooter(client);
  return true;
}

// One page of a kept job as a PNG, on the sheet the job was printed on,
// with the form's offsets of now.
bool preview_png(pappl_client_t* client, void*) {
  pappl_printer_t* printer = checked_request(client, png_subpath);
  if (printer == nullptr) return true;
  int job_id = 0, page_number = 0;
  const char* names[] = {"job", "page", nullptr};
  int* values[] = {&job_id, &page_number};
  const http_status_t query = read_query(client, names, values);
  if (query != HTTP_STATUS_OK) return respond_error(client, query);
  if (job_id == 0 || page_number == 0) return respond_error(client, HTTP_STATUS_BAD_REQUEST);

  const std::vector<int> ids = kept_job_ids(printer);
  std::vector<unsigned char> bytes;
  kept_sheet kept{};
  if (std::find(ids.begin(), ids.end(), job_id) == ids.end() || !read_kept_stream(printer, job_id, bytes, &kept))
    return respond_error(client, HTTP_STATUS_NOT_FOUND);
  preview_sheet sheet = printer_sheet(printer);
  sheet.width = hmm_to_page_units(kept.width);
  sheet.left_margin = hmm_to_page_units(kept.left_margin);
  return respond_stream_page(client, bytes, static_cast<uint32_t>(page_number), sheet);
}

// The alignment page a test page would print now, with the offsets in
// force, as a PNG on the printer's sheet.
bool alignment_png(pappl_client_t* client, void*) {
  pappl_printer_t* printer = checked_request(client, alignment_subpath);
  if (printer == nullptr) return true;
  const char* names[] = {nullptr};
  int* values[] = {nullptr};
  const http_status_t query = read_query(client, names, values);
  if (query != HTTP_STATUS_OK) return respond_error(client, query);
  std::vector<unsigned char> stream;
  if (alignment_stream(printer, &stream) != 0) return respond_error(client, HTTP_STATUS_NOT_FOUND);
  return respond_stream_page(client, stream, 1, printer_sheet(printer));
}

}  // namespace

preview_sheet printer_sheet(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  const pappl_media_col_t& media = data.media_default;
  return {hmm_to_page_units(media.size_width), hmm_to_page_units(media.left_margin),
          hmm_to_signed_units(media.top_offset), hmm_to_signed_units(media.left_offset)};
}

bool respond_stream_page(pappl_client_t* client, const std::vector<unsigned char>& stream, uint32_t page_number,
                         const preview_sheet& sheet) {
  stream_preview preview;
  const size_t pages = preview_pages(stream.data(), stream.size(), sheet, preview);
  if (page_number == 0 || page_number > pages) return respond_error(client, HTTP_STATUS_NOT_FOUND);
  std::vector<unsigned char> png;
  if (render_preview_png(preview, page_number - 1, sheet, png) != 0)
    return respond_error(client, HTTP_STATUS_SERVER_ERROR);
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "image/png", 0, png.size())) return true;
  http_t* http = papplClientGetHTTP(client);
  httpWrite2(http, reinterpret_cast<const char*>(png.data()), png.size());
  httpFlushWrite(http);
  return true;
}

void add_preview_pages(pappl_printer_t* printer) {
  char page_path[1024], png_path[1024], alignment_path[1024];
  if (papplPrinterGetPath(printer, page_subpath, page_path, sizeof page_path) == nullptr ||
      papplPrinterGetPath(printer, png_subpath, png_path, sizeof png_path) == nullptr ||
      papplPrinterGetPath(printer, alignment_subpath, alignment_path, sizeof alignment_path) == nullptr)
    return;
  pappl_system_t* system = papplPrinterGetSystem(printer);
  {
    std::lock_guard<std::mutex> hold(registered_lock);
    if (registered_paths.insert(page_path).second)
      papplSystemAddResourceCallback(system, page_path, "text/html", preview_page, nullptr);
    if (registered_paths.insert(png_path).second)
      papplSystemAddResourceCallback(system, png_path, "image/png", preview_png, nullptr);
    if (registered_paths.insert(alignment_path).second)
      papplSystemAddResourceCallback(system, alignment_path, "image/png", alignment_png, nullptr);
  }
  // PAPPL keeps one link per label.
  papplPrinterRemoveLink(printer, link_label);
  papplPrinterAddLink(printer, link_label, page_path, static_cast<pappl_loptions_t>(PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS));
}

void preview_printer_deleted(pappl_printer_t* printer, pappl_pr_driver_data_t*) {
  remove_kept_streams(papplPrinterGetID(printer));
}
