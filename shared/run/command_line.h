// The command-line words every program reads the same way: switches and their numbers, the
// input and output file names, and the output name made from the input's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The decimal number at the start of `s` as "%d" scans it (white space, sign, digits), or
// nothing when the text does not start with one. Values beyond 64 bits saturate.
std::optional<int64_t> ScanNumber(const std::string& s);

// The number ScanNumber reads, 0 when there is none. Values beyond 32 bits saturate.
int32_t getnumber(const std::string& s);

// The numbers a switch's value may take, both ends included.
struct ValueRange {
  int32_t least;
  int32_t most;
};

// Every number of 32 bits, for a switch whose value the program takes whatever it is.
inline constexpr ValueRange kAnyNumber{INT32_MIN, INT32_MAX};
// A threshold on unsigned 8-bit samples ("/tresh").
inline constexpr ValueRange kTresholdRange{0, 255};
// A channel of a sound file, counted from 1, 0 for all mixed ("/chan"): the channel counts of
// WAV and AIFF headers are 16 bits; a file's own count is checked when it is read.
inline constexpr ValueRange kChannelRange{0, 65535};

// The number in the word after the switch args[i], as getnumber reads it; moves i onto that
// word. Ends the run with "Invalid Option <switch> !" when the switch is the last word, with
// "Invalid value <word> for <switch> !" when the word does not start with a number (a switch
// word in its place among them), and with "Value <word> for <switch> is out of range (<least>
// to <most>)!" when its number lies outside `range`.
int32_t SwitchValue(const std::vector<std::string>& args, size_t& i, ValueRange range);

// True when a command-line word is a switch: it begins with "/" and holds no further "/"
// (a word like "/home/me/game.rlm" is an absolute file name).
bool IsSwitch(const std::string& word);

// Takes a command-line word that is not a switch as the next file name: the first becomes
// `finp`, the second `fout`; a third ends the run with "Too Many files on command line!".
void TakeFileName(const std::string& word, int& files, std::string& finp, std::string& fout);

// Checks the file names once the command line is read: none ends the run with
// "No Files specified !", an empty one with "Input file name is empty!" or "Output file name is
// empty!"; with one, `fout` is `finp` with its extension replaced by `ext`.
void CheckFileNames(int files, const std::string& finp, std::string& fout, const std::string& ext);

// Replaces the extension of the file's own name (after the last '/') by `ext`: everything up
// to and including the last dot is kept; a name without a dot gets "." + ext appended. Dots
// that begin the name are part of it, not an extension (".hidden" becomes ".hidden." + ext).
void ChangeFileExtension(std::string& str, const std::string& ext);
