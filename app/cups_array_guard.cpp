// PAPPL 1.3.1 walks its list of printers with cupsArrayIndex from several
// threads at once: the printer lookup of every IPP request (papplSystem-
// FindPrinter), the state save of the main loop after each change
// (papplSystemSaveState) and papplSystemIteratePrinters. cupsArrayIndex
// sets the array's one shared position and then reads the element at that
// position, so a walker can read another's element: a request then misses
// its printer ("not found") and a save can skip or repeat one, once a
// system has two printers.
//
// The app defines cupsArrayIndex itself, ahead of libcups in the lookup
// every library's call goes through: the same libcups function, with the
// calls made one at a time, so its two steps never interleave with another
// call's.
#include <cups/array.h>
#include <dlfcn.h>

#include <mutex>

namespace {

using index_function = void* (*)(cups_array_t*, int);

std::mutex index_calls;

}  // namespace

extern "C" void* cupsArrayIndex(cups_array_t* array, int n) {
  static const index_function libcups_index = reinterpret_cast<index_function>(dlsym(RTLD_NEXT, "cupsArrayIndex"));
  if (libcups_index == nullptr) return nullptr;
  std::lock_guard<std::mutex> one_at_a_time(index_calls);
  return libcups_index(array, n);
}
