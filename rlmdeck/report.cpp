#include "rlmdeck/report.h"

#include <cstdio>

#include "shared/console.h"
#include "shared/error.h"
#include "shared/helpers.h"

namespace rlmdeck {

namespace {

// The wait at a page stop: a two-code key is read whole.
void PageStop(Deck& d) {
  Emit(d, "scroll?\n");
  if (WaitKey(d) == 0) d.k = static_cast<uint8_t>(ReadKey());
}

}  // namespace

void Emit(Deck& d, const std::string& text) {
  if (d.capture)
    d.capture->append(text);
  else
    Print(text);
}

int WaitKey(Deck& d) {
  if (!d.capture) std::fflush(stdout);
  int key = ReadKey();
  d.k = static_cast<uint8_t>(key);
  if (key == 27) Error("ESCAPE key pressed!");
  return key;
}

void writeout(Deck& d, const std::string& s) {
  if (d.pages) {
    d.line++;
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

std::string EntryOpening(const Deck& d) {
  return Format("Block %3d (%5llX):  ", BlockNumber(d),
                static_cast<unsigned long long>(FileOffset(d)));
}

std::string PauseField(const Deck& d, int pause) {
  if (IsLastBlock(d)) return "";
  return Format(",Pause: %2.3fs", pause / 1000.0);
}

void ShortLine(Deck& d, const std::string& text) {
  if (d.draw) Emit(d, text);
}

void DataSummaryLine(Deck& d, const std::string& name, int datalen, const std::string& speed,
                     int pause) {
  if (!d.draw) return;
  Emit(d, name + Format("  Length:%6d  ", datalen) + speed + " " + PauseField(d, pause) + "\n");
}

void C64SummaryLine(Deck& d, const std::string& name, int datalen, const std::string& loader,
                    int pause) {
  if (!d.draw) return;
  Emit(d, " " + name + Format(" Length:%6d  ", datalen) + loader + PauseField(d, pause) + "\n");
}

void DeckWarning(Deck& d, const std::string& text) {
  Emit(d, "\n-- Warning: " + text + "\n");
  d.line += 2;
}

}  // namespace rlmdeck
