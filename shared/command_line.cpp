/*
 * Parses command words by hand and reports bad ones through Error, which throws. TakeFileName
 * counts the file words as they come, and CheckFileNames uses that count at the end to decide
 * whether the output name must be derived from the input's. Numbers that are too large saturate
 * instead of failing.
 */
#include "shared/command_line.h"

#include <cctype>
#include <climits>

#include "shared/error.h"

int32_t getnumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t value = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    value = value * 10 + (s[i] - '0');
    // Clamping at 2147483648 after each digit keeps the next multiplication within 64 bits and
    // still lets a minus sign reach -2147483648.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

int32_t SwitchValue(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) invalidoption(args[i]);
  return getnumber(args[++i]);
}

bool IsSwitch(const std::string& word) {
  return !word.empty() && word[0] == '/' && word.find('/', 1) == std::string::npos;
}

void TakeFileName(const std::string& word, int& files, std::string& finp, std::string& fout) {
  if (files == 0)
    finp = word;
  else if (files == 1)
    fout = word;
  else
    Error("Too Many files on command line!");
  ++files;
}

void CheckFileNames(int files, const std::string& finp, std::string& fout, const std::string& ext) {
  if (files == 0) Error("No Files specified !");
  if (files == 1) {
    fout = finp;
    ChangeFileExtension(fout, ext);
  }
}

void ChangeFileExtension(std::string& str, const std::string& ext) {
  size_t name_start = str.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  size_t dot = str.rfind('.');
  // A dot before the file's own name belongs to a folder: "a.b/game" with "wav" becomes
  // "a.b/game.wav".
  if (dot == std::string::npos || dot < name_start) {
    str += '.';
  } else {
    str.resize(dot + 1);
  }
  str += ext;
}
