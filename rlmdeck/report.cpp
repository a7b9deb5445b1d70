#include "rlmdeck/report.h"

#include "shared/run/console_out.h"
#include "shared/run/keyboard.h"
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "shared/formats/byte_fields.h"
#include "shared/formats/rlm_image.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

namespace rlmdeck {

namespace {

// The wait at a page stop: a two-code key is read whole.
void PageStop(Deck& d) {
  Emit(d, "scroll?\n");
  // The second code comes straight from ReadKey, not WaitKey, so a 27 in that position is not
  // taken for ESC.
  if (WaitKey(d) == 0) d.k = static_cast<uint8_t>(ReadKey());
}

}  // namespace

void ConsoleBuffer::Flush() {
  if (text.empty()) return;
  ConsoleWriteThrough(text);
  text.clear();
}

int WaitKey(Deck& d) {
  if (!d.capture) {
    d.console.Flush();
    ConsoleFlush();
  }
  // Once the input has ended every wait goes on as if Enter was pressed: the user has no say.
  if (!KeyInputEnded()) ++d.user_waits;
  int key = ReadKey();
  d.k = static_cast<uint8_t>(key);
  if (key == 27) Error("ESCAPE key pressed!");
  return key;
}

void writeout(Deck& d, std::string_view s) {
  if (d.pages) {
    d.line++;
    // The piece that trips the stop is printed after it but not counted: at a count of 21 the next
    // piece makes 22, the stop runs, and the count restarts at 0 with that piece already on the
    // new page.
    if (d.line > 21) {
      PageStop(d);
      Emit(d, "\n");
      d.line = 0;
    }
  }
  Emit(d, s);
}

void OneLinePageCheck(Deck& d) {
  if (!d.pages) return;
  d.line++;
  if (d.line > 22) {
    PageStop(d);
    d.line = 0;
  }
}

int MultiLine(const std::string& s, int spaces, std::string& d) {
  // Clearing comes before `s` is read, so `s` and `d` must be different strings. "A\rB" with 2
  // spaces becomes A, CR, LF, two blanks, B, and 1 is returned.
  d.clear();
  int count = 0;
  for (char c : s) {
    d += c;
    if (c == '\r') {
      d += '\n';
      d.append(static_cast<size_t>(spaces > 0 ? spaces : 0), ' ');
      ++count;
    }
  }
  return count;
}

void MakeFixedString(std::string& s, int i) { s.resize(static_cast<size_t>(i > 0 ? i : 0), ' '); }

std::string ShortForm(const std::string& text) {
  std::string s = text;
  // Fixing the length first guarantees that position 52 exists, which replace needs; the 17
  // characters written there end exactly at 69.
  MakeFixedString(s, 69);
  s.replace(52, 17, " (/info for more)");
  return s;
}

std::string ImageText(const uint8_t* p, size_t len) {
  std::string s = CopyString(p, static_cast<int>(len));
  size_t zero = s.find('\0');
  if (zero != std::string::npos) s.resize(zero);
  return s;
}

namespace {

// Room for the longest field: 20 digits and a sign, or the widest padding asked for.
constexpr int kFieldRoom = 32;

// Puts blanks in front of the field that starts at `p` and ends at `end` until it is `width`
// characters wide (at most kFieldRoom); returns its new start.
char* PadLeft(char* p, char* end, int width) {
  const int w = width < kFieldRoom ? width : kFieldRoom;
  while (end - p < w) *--p = ' ';
  return p;
}

}  // namespace

Piece& Piece::Dec(int64_t v, int width) {
  char buf[kFieldRoom];
  char* const end = buf + sizeof buf;
  char* p = end;
  // Negating in unsigned arithmetic also works for the lowest int64_t value, whose magnitude does
  // not fit in int64_t.
  uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a != 0);
  if (v < 0) *--p = '-';
  p = PadLeft(p, end, width);
  s_.append(p, static_cast<size_t>(end - p));
  return *this;
}

Piece& Piece::Hex(uint64_t v, int width) {
  static const char kDigits[] = "0123456789ABCDEF";
  char buf[kFieldRoom];
  char* const end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = kDigits[v & 15];
    v >>= 4;
  } while (v != 0);
  p = PadLeft(p, end, width);
  s_.append(p, static_cast<size_t>(end - p));
  return *this;
}

Piece& Piece::Hex2(unsigned v) {
  static const char kDigits[] = "0123456789ABCDEF";
  // A larger value keeps all its digits through Hex: 0x1FF gives "1FF", while 0x0A gives "0A"
  // below.
  if (v > 0xFF) return Hex(v, 2);
  const char two[2] = {kDigits[(v >> 4) & 15], kDigits[v & 15]};
  s_.append(two, 2);
  return *this;
}

Piece& Piece::Seconds(int64_t ms) {
  // ms / 1000.0 lies within far less than half a thousandth of ms / 1000 itself, so "%.3f"
  // prints exactly the digits of the integer division; "%2.3f" never pads (at least "0.000").
  uint64_t a = static_cast<uint64_t>(ms);
  // The sign is written apart because the whole seconds may be 0: -50 gives "-", then "0", then
  // ".050".
  if (ms < 0) {
    s_ += '-';
    a = 0 - a;
  }
  Dec(static_cast<int64_t>(a / 1000));
  const unsigned frac = static_cast<unsigned>(a % 1000);
  const char three[4] = {'.', static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                         static_cast<char>('0' + frac % 10)};
  s_.append(three, 4);
  return *this;
}

Piece& Piece::Opening() {
  *this << "Block ";
  Dec(BlockNumber(d_), 3) << " (";
  Hex(FileOffset(d_), 5) << "):  ";
  return *this;
}

Piece& Piece::Title() {
  Opening();
  Hex2(static_cast<unsigned>(d_.id)) << " - " << BlockKindOf(static_cast<uint8_t>(d_.id)).name;
  return *this;
}

Piece& Piece::Pause(int pause) {
  if (IsLastBlock(d_)) return *this;
  *this << ",Pause: ";
  Seconds(pause) << "s";
  return *this;
}

std::string EntryOpening(const Deck& d) {
  return Format("Block %3d (%5llX):  ", BlockNumber(d),
                static_cast<unsigned long long>(FileOffset(d)));
}

std::string EntryTitle(Deck& d) {
  Piece p(d);
  p.Title();
  return std::string(p.text());
}

std::string PauseField(const Deck& d, int pause) {
  if (IsLastBlock(d)) return "";
  return Format(",Pause: %2.3fs", pause / 1000.0);
}

void ShortLine(Deck& d, const std::string& text) {
  if (d.draw) Emit(d, text);
}

void C64SummaryLine(Deck& d, std::string_view name, int datalen, std::string_view loader,
                    int pause) {
  if (!d.draw) return;
  Piece p(d);
  p << " " << name << " Length:";
  p.Dec(datalen, 6) << "  " << loader;
  p.Pause(pause) << "\n";
  p.Show();
}

void NumberLine(Deck& d, std::string_view label, int64_t value, std::string_view unit) {
  Piece p(d);
  p << label;
  p.Dec(value, 5) << unit;
  p.Write();
}

void FlagLine(Deck& d, const uint8_t* data, int avail) {
  if (avail == 0) {
    writeout(d, "                  Flag:  None\n");
    return;
  }
  Piece p(d);
  p << "                  Flag: ";
  p.Dec(data[0], 5) << " ($";
  p.Hex2(data[0]) << ")\n";
  p.Write();
}

void DeckWarning(Deck& d, const std::string& text) {
  Emit(d, "\n-- Warning: " + text + "\n");
  // Emit makes no page stop, so the two lines only bring the next check closer to its limit.
  d.line += 2;
}

}  // namespace rlmdeck
