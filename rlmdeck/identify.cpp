/*
 * Builds name fields by matching a block's length, leading bytes or pulse timings, testing the
 * most specific pattern first and falling back to dashes (short form) or a phrase (long form).
 * Names taken from the data pass through one cleaning helper, which gives them a fixed width so
 * that the short forms line up. No state is kept between calls.
 */
#include "rlmdeck/identify.h"
#include "shared/formats/block_checksum.h"
#include "shared/run/console_text.h"


namespace rlmdeck {

namespace {

const char kDashes24[] = "------------------------";

// `n` characters from data[from..], keeping bytes in [lo, hi] and blanking the others; bytes at
// or beyond `len` are blanks too.
std::string CleanName(const uint8_t* data, int len, int from, int n, int lo, int hi) {
  std::string name;
  for (int i = from; i < from + n; ++i) {
    // The substitute blank (0x20) lies within every range the callers pass, so a truncated name
    // still comes out exactly n characters long.
    int c = i < len ? data[i] : ' ';
    name += (c >= lo && c <= hi) ? static_cast<char>(c) : ' ';
  }
  return name;
}

// The label of a ZX Spectrum or SAM Coupe file type 0 to 3.
std::string TypeLabel(int file_type, int type) {
  // Each short label is 14 characters, which with a 10-character name fills the 24 of the short
  // form.
  static const char* const short_labels[] = {"    Program : ", " Num. Array : ", "Char. Array : ",
                                             "      Bytes : "};
  static const char* const long_labels[] = {"Program : ", "Num. Array : ", "Char. Array : ",
                                            "Bytes : "};
  // The type indexes the table unchecked, so callers must have limited it to 0 to 3.
  return type == kShortForm ? short_labels[file_type] : long_labels[file_type];
}

// True when the data opens with nine bytes falling by one: first = 0x89 needs 0x89, 0x88 down to
// 0x81. The length test must precede the loop, which reads all nine.
bool StartsWithCountdown(const uint8_t* data, int32_t pos, int first) {
  if (pos < 9) return false;
  for (int i = 0; i < 9; ++i)
    if (data[i] != first - i) return false;
  return true;
}

}  // namespace

std::string Identify(const Deck& d, int len, const uint8_t* temp, int type) {
  if (d.cpc) {
    if (len > 0 && temp[0] == 0x2C) {
      // Every byte but 0x00 is kept; a name cut short by the block is filled with blanks.
      std::string name = CleanName(temp, len, 1, 16, 0x01, 0xFF);
      return type == kShortForm ? "    " + name + "    " : name + "    ";
    }
    return type == kShortForm ? "    ------------------  " : "Headerless";
  }
  if (d.sam) {
    // The length tests come before temp[1] is read. Types 0x10 to 0x13 map to labels 0 to 3, so
    // 0x13 is labelled Bytes.
    if (len > 0 && temp[0] == 1 && len >= 81 && len <= 83 && temp[1] >= 0x10 && temp[1] <= 0x13)
      return TypeLabel(temp[1] - 0x10, type) + CleanName(temp, len, 2, 10, 0x20, 0x7E);
    return type == kShortForm ? "    --------------------" : "Headerless";
  }
  if (len > 0 && temp[0] == 0 && (len == 19 || len == 20) && temp[1] < 4)
    return TypeLabel(temp[1], type) + CleanName(temp, len, 2, 10, 0x20, 0x7E);
  return type == kShortForm ? "    --------------------" : "Headerless";
}

C64Identity IdentifyC64ROM(const C64RomFields& f, int32_t pos, const uint8_t* data, int type) {
  const bool rom = f.pilotwave == 616 && f.sync1 == 1176 && f.sync2 == 896 && f.zero1 == 616 &&
                   f.zero2 == 896 && f.one1 == 896 && f.one2 == 616 && f.xortype == 1;
  if (!rom) return {type == kShortForm ? kDashes24 : "Unknown", "C64 Data     "};
  const std::string loader = "C64 ROM Data ";
  // Blocks shorter than nine bytes also end here, so later reads of the data can rely on the
  // countdown being present.
  if (!StartsWithCountdown(data, pos, 0x89))
    return {type == kShortForm ? kDashes24 : "ROM: Last Block Repeated", loader};
  if (pos == 202) {
    std::string name = GetC64ROMName(data);
    return {(type == kShortForm ? "Header: " : "ROM Header: ") + name, loader};
  }
  return {type == kShortForm ? "Data Block              " : "ROM: Data Block", loader};
}

C64Identity IdentifyC64Turbo(const C64TurboFields& f, int32_t pos, const uint8_t* data,
                             int type) {
  const bool turbo = f.zero == 426 && f.one == 596 && f.leadinbyte == 2;
  if (!turbo) return {type == kShortForm ? kDashes24 : "Unknown", "C64 Data     "};
  const std::string loader = "C64 Turbo    ";
  if (!StartsWithCountdown(data, pos, 9))
    return {type == kShortForm ? kDashes24 : "TurboTape Unknown", loader};
  // The length of 32 also guarantees the 31 bytes that the name reader needs.
  if (pos == 32 && data[9] != 0) {
    std::string name = GetC64StandardTurboTapeName(data);
    return {(type == kShortForm ? "Header: " : "TurboTape Header: ") + name, loader};
  }
  return {type == kShortForm ? kDashes24 : "TurboTape Data Block", loader};
}

std::string GetC64ROMName(const uint8_t* data) { return CleanName(data, 30, 14, 16, 0x20, 0x7D); }

std::string GetC64StandardTurboTapeName(const uint8_t* data) {
  return CleanName(data, 31, 15, 16, 0x20, 0x7D);
}

std::string CheckSumLine(const uint8_t* data, int len) {
  const int last = data[len - 1];
  return Format("              CheckSum: %5d ($%02X) - ", last, last) + GetCheckSum(data, len) +
         "\n";
}

}  // namespace rlmdeck
