/*
 * Opens regular files through a self-closing handle and prepares zeroed buffers for whole inputs;
 * the two functions share no state.
 */
#include "shared/files/in_file.h"

#include <sys/mman.h>
#include <sys/types.h>
#include <sys/stat.h>

FilePtr OpenInputFile(const std::string& name) {
  FilePtr fh(std::fopen(name.c_str(), "rb"));
  struct stat st {};
  if (!fh || fstat(fileno(fh.get()), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return fh;
}

void SizeInputBuffer(std::vector<uint8_t>& buf, size_t n) {
  constexpr size_t kLarge = 8u << 20;
  if (n >= kLarge && buf.capacity() < n) {
    // Emptied first, so that the reserve has no old bytes to move into the new block.
    buf.clear();
    buf.shrink_to_fit();
    buf.reserve(n);
  }
  if (n >= kLarge && buf.size() == 0) {
    // Only the whole pages inside the buffer; a hint, so its result does not matter.
    const uintptr_t page = 4096;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(buf.data()) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buf.data()) + n) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  }
  // Writing the zeros touches the fresh pages, so the hint has to come before; the reserved
  // capacity keeps this from reallocating away from the hinted range.
  buf.assign(n, 0);
}
