// The command-line words every program reads the same way: switches and their numbers, the
// input and output file names, and the output name made from the input's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
