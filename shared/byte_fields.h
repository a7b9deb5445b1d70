// Little-endian fields of the suite's file formats: reading and storing 2, 3 and 4 byte
// numbers, and a run of bytes taken as text.
#pragma once

#include <cstdint>
#include <string>

// Little-endian reads of 2, 3 and 4 bytes at `mem` (which must hold that many bytes).
// Get2 and Get3 are never negative; Get4 is negative when the top bit of mem[3] is set.
int32_t Get2(const uint8_t* mem);
int32_t Get3(const uint8_t* mem);
int32_t Get4(const uint8_t* mem);
// Unsigned form of Get4, for length fields that must never step backwards.
uint32_t Get4u(const uint8_t* mem);

// Store the low 1 to 4 bytes of `n` at `s`, least significant first.
void Put1(uint8_t* s, int32_t n);
void Put2(uint8_t* s, int32_t n);
void Put3(uint8_t* s, int32_t n);
void Put4(uint8_t* s, int32_t n);

// The `len` bytes at `sour` as a string (zero bytes included; the caller decides where a
// C text would end). The caller must make sure `len` bytes are readable.
std::string CopyString(const uint8_t* sour, int len);
