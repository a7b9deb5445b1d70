// Number fields of the suite's file formats: reading and storing little-endian 2, 3 and 4
// byte numbers, reading big-endian ones (RIFX, AIFF), and a run of bytes taken as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Little-endian reads of 2, 3 and 4 bytes at `mem` (which must hold that many bytes).
// Get2 and Get3 are never negative; Get4 is negative when the top bit of mem[3] is set.
// They are inline: the block scans and reports read them in their inner loops.
inline int32_t Get2(const uint8_t* mem) { return mem[0] | (mem[1] << 8); }
inline int32_t Get3(const uint8_t* mem) { return mem[0] | (mem[1] << 8) | (mem[2] << 16); }
// Unsigned form of Get4, for length fields that must never step backwards.
inline uint32_t Get4u(const uint8_t* mem) {
  return mem[0] | (mem[1] << 8) | (mem[2] << 16) | (static_cast<uint32_t>(mem[3]) << 24);
}
inline int32_t Get4(const uint8_t* mem) { return static_cast<int32_t>(Get4u(mem)); }
// The unsigned little-endian number of `size` bytes (1 to 4) at `mem`.
inline uint32_t GetN(const uint8_t* mem, size_t size) {
  switch (size) {
    case 1: return mem[0];
    case 2: return static_cast<uint32_t>(Get2(mem));
    case 3: return static_cast<uint32_t>(Get3(mem));
    default: return Get4u(mem);
  }
}

// Big-endian reads of 2 and 4 bytes at `mem` (which must hold that many), never negative.
uint32_t Get2Big(const uint8_t* mem);
uint32_t Get4Big(const uint8_t* mem);

// Store the low 1 to 4 bytes of `n` at `s`, least significant first.
void Put1(uint8_t* s, int32_t n);
void Put2(uint8_t* s, int32_t n);
void Put3(uint8_t* s, int32_t n);
void Put4(uint8_t* s, int32_t n);

// The `len` bytes at `sour` as a string (zero bytes included; the caller decides where a
// C text would end). The caller must make sure `len` bytes are readable.
std::string CopyString(const uint8_t* sour, int len);
