// Preloaded into the filter by a test (LD_PRELOAD): the first malloc that
// the filter's own code makes fails with ENOMEM, as if memory were
// exhausted at that moment. Allocations of the libraries it uses (libcups,
// the C++ runtime) go through untouched, so the failure lands exactly on the
// filter's first buffer: its option table.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <link.h>

extern "C" void* __libc_malloc(size_t size);

namespace {

uintptr_t program_begin = 0;  // the filter executable's loaded segments
uintptr_t program_end = 0;
bool failed_once = false;

// The first object dl_iterate_phdr reports is the program itself.
int find_program(dl_phdr_info* info, size_t, void*) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    uintptr_t end = begin + segment.p_memsz;
    if (program_begin == 0 || begin < program_begin) program_begin = begin;
    if (end > program_end) program_end = end;
  }
  return 1;  // only the first object
}

__attribute__((constructor)) void locate_program() { dl_iterate_phdr(find_program, nullptr); }

}  // namespace

extern "C" void* malloc(size_t size) {
  uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  if (!failed_once && caller >= program_begin && caller < program_end) {
    failed_once = true;
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
