/*
 * Packs and unpacks little-endian fields, reads command words, edits file names, and formats and
 * checks data. The functions keep no state between calls. Bad command lines leave through Error,
 * while a failed length query or a wrong checksum comes back as a value. Each wider Put function
 * builds on the next narrower one.
 */
#include "shared/helpers.h"

#include "shared/console_out.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <vector>

#include <sys/types.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "shared/error.h"

int32_t Get2(const uint8_t* mem) { return mem[0] | (mem[1] << 8); }
int32_t Get3(const uint8_t* mem) { return mem[0] | (mem[1] << 8) | (mem[2] << 16); }
int32_t Get4(const uint8_t* mem) { return static_cast<int32_t>(Get4u(mem)); }
// The top byte is made unsigned before the shift, because 0x80 shifted by 24 does not fit a signed
// int. Bytes FF FF FF FF read as 4294967295 here and as -1 through Get4.
uint32_t Get4u(const uint8_t* mem) {
  return mem[0] | (mem[1] << 8) | (mem[2] << 16) | (static_cast<uint32_t>(mem[3]) << 24);
}

void Put1(uint8_t* s, int32_t n) { s[0] = static_cast<uint8_t>(n); }
void Put2(uint8_t* s, int32_t n) {
  Put1(s, n);
  s[1] = static_cast<uint8_t>(n >> 8);
}
void Put3(uint8_t* s, int32_t n) {
  Put2(s, n);
  s[2] = static_cast<uint8_t>(n >> 16);
}
void Put4(uint8_t* s, int32_t n) {
  Put3(s, n);
  s[3] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> 24);
}

int32_t getnumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t value = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    value = value * 10 + (s[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  // The digit limit is one above INT32_MAX for the sake of negative numbers: "-9999999999" ends at
  // -2147483648, while "9999999999" is cut to 2147483647 by the next check.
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
  if (dot == std::string::npos || dot < name_start) {
    str += '.';
  } else {
    str.resize(dot + 1);
  }
  str += ext;
}

std::string CopyString(const uint8_t* sour, int len) {
  return std::string(reinterpret_cast<const char*>(sour), len > 0 ? len : 0);
}

int64_t FileLength(std::FILE* fh) {
  const off_t here = ftello(fh);
  if (here < 0 || fseeko(fh, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(fh);
  fseeko(fh, here, SEEK_SET);
  return size;
}

std::string GetCheckSum(const uint8_t* data, int len) {
  // Many bytes at a time, folded into one at the end (the XOR of the bytes in any grouping).
  uint64_t wide = 0;
  int i = 0;
#ifdef __SSE2__
  __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
  // The bound is len - 1 so that the stored checksum stays out of the XOR. With len 42, this loop
  // takes bytes 0 to 31, the next one 32 to 39, the last one byte 40, and data[41] is compared.
  for (; i + 32 <= len - 1; i += 32) {
    acc0 = _mm_xor_si128(acc0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
    acc1 = _mm_xor_si128(acc1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16)));
  }
  alignas(16) uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(acc0, acc1));
  wide = lanes[0] ^ lanes[1];
#endif
  for (; i + 8 <= len - 1; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, sizeof w);
    wide ^= w;
  }
  // Each fold XORs the upper half into the lower, which leaves the XOR of all eight bytes in the
  // lowest one; the cast drops the rest.
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  uint8_t x = static_cast<uint8_t>(wide);
  for (; i < len - 1; ++i) x ^= data[i];
  if (x == data[len - 1]) return "OK";
  return Format("Wrong, should be %3d ($%02X)", x, x);
}

std::string Format(const char* fmt, ...) {
  // Most texts are one short line: formatted once into a local buffer; a longer one again
  // into a string of its length.
  char local[256];
  va_list args;
  va_start(args, fmt);
  // vsnprintf uses up its argument list, so the first pass works on a copy and args stays fresh
  // for a second.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(local, sizeof local, fmt, copy);
  va_end(copy);
  if (n < 0) n = 0;
  std::string out;
  // The returned length leaves out the terminating zero, so 255 characters fit the local buffer
  // and 256 need the second pass.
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
