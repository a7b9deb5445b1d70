#include "shared/run/console_text.h"

#include "shared/run/console_out.h"

#include <cstdarg>
#include <cstdio>

std::string Format(const char* fmt, ...) {
  // Most texts are one short line: formatted once into a local buffer; a longer one again
  // into a string of its length.
  char local[256];
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(local, sizeof local, fmt, copy);
  va_end(copy);
  if (n < 0) n = 0;
  std::string out;
  if (static_cast<size_t>(n) < sizeof local) {
    out.assign(local, static_cast<size_t>(n));
  } else {
    out.assign(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  }
  va_end(args);
  return out;
}

void Print(const std::string& text) { ConsoleWrite(text); }
