/*
 * Opens the name, then checks the opened stream's own type.
 */
#include "shared/in_file.h"

#include <sys/stat.h>

FilePtr OpenInputFile(const std::string& name) {
  FilePtr fh(std::fopen(name.c_str(), "rb"));
  struct stat st {};
  // Returning null here still closes an open `fh`.
  if (!fh || fstat(fileno(fh.get()), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return fh;
}
