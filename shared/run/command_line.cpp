/*
 * Turns command-line words into numbers and file names, ending the run through Error or
 * invalidoption, which throw, when a word does not fit. SwitchValue moves the caller's index onto
 * the value it reads, while TakeFileName counts names in the caller's `files`. CheckFileNames
 * relies on that final count, so it comes after the last word.
 */
#include "shared/run/command_line.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "shared/run/error.h"

std::optional<int64_t> ScanNumber(const std::string& s) {
  const char* start = s.c_str();
  char* end = nullptr;
  const long long value = std::strtoll(start, &end, 10);
  // strtoll leaves `end` at the start when it converts no digits: "abc" gives nothing, "12abc"
  // gives 12.
  if (end == start) return std::nullopt;
  return static_cast<int64_t>(value);  // strtoll saturates beyond its range
}

int32_t getnumber(const std::string& s) {
  const int64_t value = ScanNumber(s).value_or(0);
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t SwitchValue(const std::vector<std::string>& args, size_t& i, ValueRange range) {
  if (i + 1 >= args.size()) invalidoption(args[i]);
  // Bound before i moves, so the messages below still name the switch.
  const std::string& name = args[i];
  const std::string& word = args[++i];
  const std::optional<int64_t> value = ScanNumber(word);
  if (!value) Error("Invalid value " + word + " for " + name + " !");
  if (*value < range.least || *value > range.most)
    Error("Value " + word + " for " + name + " is out of range (" + std::to_string(range.least) +
          " to " + std::to_string(range.most) + ")!");
  return static_cast<int32_t>(*value);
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
  if (finp.empty()) Error("Input file name is empty!");
  if (files == 2 && fout.empty()) Error("Output file name is empty!");
  if (files == 1) {
    fout = finp;
    ChangeFileExtension(fout, ext);
  }
}

void ChangeFileExtension(std::string& str, const std::string& ext) {
  size_t name_start = str.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  // The dots a name begins with (".hidden", "..x") belong to the name.
  const size_t stem = str.find_first_not_of('.', name_start);
  const size_t dot = str.rfind('.');
  // A last dot before `stem` lies in a directory or begins the name: "a.b/game" has dot 1 and stem
  // 4, so it becomes "a.b/game." + ext.
  if (dot == std::string::npos || stem == std::string::npos || dot < stem) {
    str += '.';
  } else {
    str.resize(dot + 1);
  }
  str += ext;
}
