#include "stream_keeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr const char* name_prefix = "stream-";
constexpr const char* name_suffix = ".prn";

// The spool folder; set once at start, before any job or web page.
std::string keeper_folder;

// The sheet of each kept job, by (printer id, job id). The copies outlive
// no server, so neither does this.
std::mutex sheets_lock;
std::map<std::pair<int, int>, kept_sheet> sheets;

// The file name of a job's copy.
std::string kept_name(int printer_id, int job_id) {
  return std::string(name_prefix) + std::to_string(printer_id) + "-" + std::to_string(job_id) + name_suffix;
}

// The copy's path in the spool folder.
std::string kept_path(int printer_id, int job_id) { return keeper_folder + "/" + kept_name(printer_id, job_id); }

// Whether name is a copy's file name, and whose: exactly as kept_name
// writes it (no signs, no leading zeros, nothing after).
bool parse_kept_name(const char* name, int* printer_id, int* job_id) {
  int printer = 0, job = 0, end = 0;
  if (sscanf(name, "stream-%d-%d.prn%n", &printer, &job, &end) != 2 || name[end] != '\0') return false;
  if (printer <= 0 || job <= 0 || kept_name(printer, job) != name) return false;
  *printer_id = printer;
  *job_id = job;
  return true;
}

// The copies in the folder, as (printer id, job id).
std::vector<std::pair<int, int>> list_copies() {
  std::vector<std::pair<int, int>> copies;
  DIR* folder = keeper_folder.empty() ? nullptr : opendir(keeper_folder.c_str());
  if (folder == nullptr) return copies;
  while (const dirent* entry = readdir(folder)) {
    int printer = 0, job = 0;
    if (parse_kept_name(entry->d_name, &printer, &job)) copies.emplace_back(printer, job);
  }
  closedir(folder);
  return copies;
}

// Removes one copy and its sheet.
void remove_copy(int printer_id, int job_id) {
  unlink(kept_path(printer_id, job_id).c_str());
  std::lock_guard<std::mutex> hold(sheets_lock);
  sheets.erase({printer_id, job_id});
}

// The sink in front of the device: what the device takes is copied. A copy
// that cannot be written is dropped whole, so that no preview shows less
// than the printer got.
// Offers the bytes to the device; copies what it took.
size_t copying_write(void* context, const unsigned char* bytes, size_t count) {
  kept_stream* kept = static_cast<kept_stream*>(context);
  const size_t taken = kept->device.write(kept->device.context, bytes, count);
  if (kept->file != nullptr && taken > 0 && fwrite(bytes, 1, taken, kept->file) != taken) {
    fclose(kept->file);
    kept->file = nullptr;
    remove_copy(kept->printer_id, kept->job_id);
  }
  return taken;
}

// Whether the device lost bytes it took (the copy has them all the same).
bool copying_lost(void* context) {
  const kept_stream* kept = static_cast<kept_stream*>(context);
  return kept->device.lost != nullptr && kept->device.lost(kept->device.context);
}

// Flushes the copy and the device.
int copying_flush(void* context) {
  kept_stream* kept = static_cast<kept_stream*>(context);
  if (kept->file != nullptr) fflush(kept->file);
  return kept->device.flush != nullptr ? kept->device.flush(kept->device.context) : 0;
}

// Drops printer's copies of jobs PAPPL forgot and beyond the newest.
// Returns the ids kept, newest first.
std::vector<int> prune_printer(pappl_printer_t* printer) {
  const int printer_id = papplPrinterGetID(printer);
  std::vector<int> ids;
  for (const auto& copy : list_copies())
    if (copy.first == printer_id) ids.push_back(copy.second);
  std::sort(ids.begin(), ids.end(), [](int a, int b) { return a > b; });
  std::vector<int> kept;
  for (int id : ids) {
    if (static_cast<int>(kept.size()) < kept_streams_per_printer && papplPrinterFindJob(printer, id) != nullptr)
      kept.push_back(id);
    else
      remove_copy(printer_id, id);
  }
  return kept;
}

// prune_printer for papplSystemIteratePrinters; notes the printer's id.
void prune_one(pappl_printer_t* printer, void* seen) {
  static_cast<std::set<int>*>(seen)->insert(papplPrinterGetID(printer));
  prune_printer(printer);
}

}  // namespace

void start_stream_keeper(const char* folder) {
  keeper_folder = folder;
  for (const auto& copy : list_copies()) remove_copy(copy.first, copy.second);
}

printer_sink begin_kept_stream(kept_stream* kept, pappl_job_t* job, const kept_sheet& sheet,
                               const printer_sink& device) {
  kept->file = nullptr;
  kept->device = device;
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const int printer_id = papplPrinterGetID(printer);
  const int job_id = papplJobGetID(job);
  kept->printer_id = printer_id;
  kept->job_id = job_id;
  if (!keeper_folder.empty()) {
    const std::string path = kept_path(printer_id, job_id);
    // Made afresh, never through a link someone left in the folder.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) kept->file = fdopen(fd, "wb");
    if (fd >= 0 && kept->file == nullptr) close(fd);
    if (kept->file == nullptr)
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "No copy of the job's stream for the preview: %s cannot be made (%s).",
                  path.c_str(), strerror(errno));
  }
  if (kept->file != nullptr) {
    std::lock_guard<std::mutex> hold(sheets_lock);
    sheets[{printer_id, job_id}] = sheet;
  }
  prune_printer(printer);
  return {kept, copying_write, copying_lost, copying_flush, nullptr, nullptr};
}

void end_kept_stream(kept_stream* kept) {
  if (kept->file != nullptr) fclose(kept->file);
  kept->file = nullptr;
}

std::vector<int> kept_job_ids(pappl_printer_t* printer) { return prune_printer(printer); }

bool read_kept_stream(pappl_printer_t* printer, int job_id, std::vector<unsigned char>& bytes, kept_sheet* sheet) {
  bytes.clear();
  const int printer_id = papplPrinterGetID(printer);
  if (job_id <= 0 || papplPrinterFindJob(printer, job_id) == nullptr) return false;
  FILE* file = fopen(kept_path(printer_id, job_id).c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char chunk[64 * 1024];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  fclose(file);

  {
    std::lock_guard<std::mutex> hold(sheets_lock);
    const auto found = sheets.find({printer_id, job_id});
    if (found != sheets.end()) {
      *sheet = found->second;
      return true;
    }
  }
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  *sheet = {data.media_default.size_width, data.media_default.left_margin};
  return true;
}

void remove_kept_streams(int printer_id) {
  for (const auto& copy : list_copies())
    if (copy.first == printer_id) remove_copy(copy.first, copy.second);
}

bool prune_all_kept_streams(pappl_system_t* system, void*) {
  std::set<int> printers;
  papplSystemIteratePrinters(system, prune_one, &printers);
  for (const auto& copy : list_copies())
    if (printers.count(copy.first) == 0) remove_copy(copy.first, copy.second);
  return true;  // keep the timer
}
