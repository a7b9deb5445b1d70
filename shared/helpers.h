// Small helpers every program shares: little-endian fields, command-line words and numbers,
// output names, image texts, file lengths and the data-block checksum text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// The decimal number at the start of `s` as "%d" scans it (white space, sign, digits);
// 0 when the text does not start with a number. Values beyond 32 bits saturate.
int32_t getnumber(const std::string& s);

// The number in the word after the switch args[i], as getnumber reads it; moves i onto that word.
// Ends the run with "Invalid Option <switch> !" when the switch is the last word.
int32_t SwitchValue(const std::vector<std::string>& args, size_t& i);

// True when a command-line word is a switch: it begins with "/" and holds no further "/"
// (a word like "/home/me/game.rlm" is an absolute file name).
bool IsSwitch(const std::string& word);

// Takes a command-line word that is not a switch as the next file name: the first becomes
// `finp`, the second `fout`; a third ends the run with "Too Many files on command line!".
void TakeFileName(const std::string& word, int& files, std::string& finp, std::string& fout);

// Checks the file names once the command line is read: none ends the run with
// "No Files specified !"; with one, `fout` is `finp` with its extension replaced by `ext`.
void CheckFileNames(int files, const std::string& finp, std::string& fout, const std::string& ext);

// Replaces the extension of the file's own name (after the last '/') by `ext`: everything up
// to and including the last dot is kept; a name without a dot gets "." + ext appended.
void ChangeFileExtension(std::string& str, const std::string& ext);

// The `len` bytes at `sour` as a string (zero bytes included; the caller decides where a
// C text would end). The caller must make sure `len` bytes are readable.
std::string CopyString(const uint8_t* sour, int len);

// Size in bytes of the open file; the file position is left where it was. -1 on failure.
int64_t FileLength(std::FILE* fh);

// XOR of data[0..len-2] compared with data[len-1]: "OK" on a match, otherwise
// "Wrong, should be %3d ($%02X)" with the computed value. `len` must be at least 1.
std::string GetCheckSum(const uint8_t* data, int len);

// printf-style formatting into a std::string. Never pass a text from a file as `fmt`.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes `text` to standard output as data (never as a format).
void Print(const std::string& text);
