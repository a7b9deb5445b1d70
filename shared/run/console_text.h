// Console text of every program: printf-style formatting into a string, and writing a text to
// the console (shared/console_out.h) as it is.
#pragma once

#include <string>

// printf-style formatting into a std::string. Never pass a text from a file as `fmt`.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes `text` to the console as data (never as a format).
void Print(const std::string& text);
