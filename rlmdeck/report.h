// The report machinery every block handler shares: the entry openings, the paged output of the
// extensive report, the text helpers and the summary lines of the one-line forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rlmdeck/deck.h"

namespace rlmdeck {

void writeout(Deck& d, std::string_view s);

// One console piece built in the run's reused buffer d.piece without printf formatting, so a
// report line costs no formatting pass and no heap allocation. Only one piece is built at a
// time; its text is valid until the next piece starts.
class Piece {
 public:
  explicit Piece(Deck& d) : d_(d), s_(d.piece) { s_.clear(); }
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;

  Piece& operator<<(std::string_view text) {
    s_.append(text);
    return *this;
  }
  // `v` in decimal, blank-padded on the left to `width` characters, as "%*d".
  Piece& Dec(int64_t v, int width = 0);
  // `v` in upper-case hexadecimal, blank-padded to `width` characters, as "%*X".
  Piece& Hex(uint64_t v, int width);
  // The low byte of `v` as two upper-case hexadecimal digits, as "%02X".
  Piece& Hex2(unsigned v);
  // `ms` milliseconds in seconds with three decimals, as "%2.3f" prints ms / 1000.0 for any
  // `ms` of 32 bits.
  Piece& Seconds(int64_t ms);
  // "Block %3d (%5X):  " with the current block's number and file offset (see EntryOpening).
  Piece& Opening();
  // The opening, then the current block's id and catalogue name (see EntryTitle).
  Piece& Title();
  // The pause field of the summary lines (see PauseField).
  Piece& Pause(int pause);

  std::string_view text() const { return s_; }
  // Writes the piece as one piece of an extensive entry (writeout).
  void Write() { writeout(d_, s_); }
  // Writes the piece to the console as it is (Emit).
  void Show() { Emit(d_, s_); }

 private:
  Deck& d_;
  std::string& s_;
};

// Writes one piece of an extensive (/info) entry. With "/p", first counts the piece as one line
// and, when the count passes 21, prints "scroll?\n", waits for a key (ESC ends the run with
// "ESCAPE key pressed!", a two-code key is read whole), prints "\n" and restarts the count at 0.
// `s` is written unchanged (never used as a format). A piece ending in an empty line needs
// d.line += 1 before the call; a piece built with MultiLine needs its result added.
void writeout(Deck& d, std::string_view s);

// The page control of the one-line listing (/one), called by the walk before the opening of
// every shown block: counts one line and, with "/p", prints "scroll?\n" and waits for a key when
// the count passes 22, then restarts the count at 0.
void OneLinePageCheck(Deck& d);

// Waits for one key and returns it (also stored in d.k), flushing the console first. ESC (27)
// ends the run with "ESCAPE key pressed!". A two-code key returns its first code 0 and leaves
// the second code waiting. Counts the wait in d.user_waits unless standard input had ended.
int WaitKey(Deck& d);

// Copies `s` into `d`, writing every carriage return as CR, LF and `spaces` blanks; returns the
// number of carriage returns replaced (add it to d.line).
int MultiLine(const std::string& s, int spaces, std::string& d);

// Makes `s` exactly `i` characters long: filled with blanks, or cut.
void MakeFixedString(std::string& s, int i);

// The short form of a block whose details only /info shows: `text` made 69 characters long with
// " (/info for more)" over its last 17 characters (so its first 52 characters show). No line end.
std::string ShortForm(const std::string& text);

// A text stored in the image (`len` bytes at `p`, which must be readable), as the report shows
// it: it ends at its first zero byte, if any.
std::string ImageText(const uint8_t* p, size_t len);

// "Block %3d (%5X):  " with the current block's number and file offset: the start of the first
// line of every extensive entry.
std::string EntryOpening(const Deck& d);

// "Block %3d (%5X):  %02X - %s": the opening, the current block's id and its name in the block
// catalogue; the first line of an extensive entry goes on from there (": ", a text, "\n"...).
// Built as a Piece: call it while no other piece is being built.
std::string EntryTitle(Deck& d);

// The pause field of the summary lines: empty for the last block processed, otherwise
// ",Pause: %2.3fs" with `pause` milliseconds in seconds.
std::string PauseField(const Deck& d, int pause);

// Prints `text` as the current block's short line (modes kPlay and kOneLine) when d.draw is set.
void ShortLine(Deck& d, const std::string& text);

// The summary line of a C64 block, printed when d.draw is set: " %s Length:%6d  %s%s\n" with the
// 24-character name, the data length, the 13-character loader field and the pause field.
void C64SummaryLine(Deck& d, std::string_view name, int datalen, std::string_view loader,
                    int pause);

// "<label>%5d<unit>" as one piece of an extensive entry.
void NumberLine(Deck& d, std::string_view label, int64_t value, std::string_view unit);

// The "Flag" line of an extensive entry: the first of the `avail` data bytes at `data`, or in
// words that the block has none.
void FlagLine(Deck& d, const uint8_t* data, int avail);

// Prints `text` as a warning ("\n-- Warning: <text>\n") and counts its two lines.
void DeckWarning(Deck& d, const std::string& text);

}  // namespace rlmdeck
