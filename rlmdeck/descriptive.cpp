// Descriptive blocks (texts, archive, hardware, emulation and custom info, snapshots, merged
// tapes) and blocks of unknown id: their short lines and extensive entries. None makes a sound.
#include <string>

#include "rlmdeck/handlers.h"
#include "rlmdeck/machines.h"
#include "rlmdeck/report.h"
#include "shared/formats/byte_fields.h"
#include "shared/run/console_text.h"

namespace rlmdeck {

namespace {

// Turns blocks that carry only information into console text. DescriptiveBlock picks a function by
// the block id, and that function writes an extensive entry when the mode is kFullInfo and a short
// line otherwise. Counted texts go through BodyReader, so a length byte that points past the block
// ends the reading instead of running into the next block. Besides the line count, hardware info
// leaves the cpc and sam flags set for later blocks, so the walk has to meet it before the blocks
// it affects.
const char kPokesKind[] = "POKEs           ";

// Reads the body of the current block with bounds: every read past d.body_len fails.
struct BodyReader {
  // Byte and Text advance `pos` without checking, so the caller has to ask Has for the same number
  // of bytes first.
  const uint8_t* data;
  uint64_t len;
  uint64_t pos = 0;

  // Subtracting from `len` instead of adding to `pos` keeps a huge `n` from wrapping around. With
  // len 10 and pos 8, Has(2) holds, but Has(3) fails because 8 > 7.
  bool Has(uint64_t n) const { return n <= len && pos <= len - n; }
  int Byte() { return data[pos++]; }
  std::string Text(uint64_t n) {
    std::string s = ImageText(data + pos, static_cast<size_t>(n));
    pos += n;
    return s;
  }
};

// A text with its one-byte length in front, if it lies wholly inside the block.
bool ReadCountedText(BodyReader& r, std::string& text) {
  if (!r.Has(1)) return false;
  uint64_t n = static_cast<uint64_t>(r.Byte());
  // On failure `text` stays as it was, but the length byte is already consumed, so the reader no
  // longer stands at the start of an entry.
  if (!r.Has(n)) return false;
  text = r.Text(n);
  return true;
}

void Description(Deck& d) {
  BodyReader r{d.data, d.body_len};
  std::string text;
  ReadCountedText(r, text);
  if (d.info == kFullInfo) {
    d.line++;
    writeout(d, EntryTitle(d) + ": " + text + "\n\n");
  } else {
    ShortLine(d, "    Description: " + text + "\n");
  }
}

void Message(Deck& d) {
  BodyReader r{d.data, d.body_len};
  int seconds = r.Byte();
  std::string text;
  ReadCountedText(r, text);
  if (d.info == kFullInfo) {
    std::string expanded;
    d.line += MultiLine(text, 34, expanded);
    writeout(d, EntryTitle(d) + ": " + expanded + "\n");
    d.line++;
    writeout(d, Format("               Duration: %d seconds\n\n", seconds));
  } else {
    ShortLine(d, "    Message: " + text + "\n");
  }
}

const char* ArchiveLabel(int text_id) {
  static const char* const labels[] = {"         Title:", "     Publisher:", "     Author(s):",
                                       "  Release Date:", "      Language:", "     Game Type:",
                                       "         Price:", "        Loader:", "        Origin:"};
  // Ids 0 to 8 index the table; any other byte, such as 255, is labelled as a comment.
  return text_id >= 0 && text_id <= 8 ? labels[text_id] : "      Comments:";
}

void ArchiveInfo(Deck& d) {
  // The entries are read by their count, but only as far as they lie inside the block.
  BodyReader r{d.data, d.body_len, 2};
  int count = r.Has(1) ? r.Byte() : 0;
  if (d.info != kFullInfo) {
    int first_id = -1;
    std::string first_text;
    if (count > 0 && r.Has(1)) {
      first_id = r.Byte();
      if (!ReadCountedText(r, first_text)) first_id = -1;
    }
    if (first_id == 0)
      ShortLine(d, ShortForm("    Title: " + first_text) + "\n");
    else
      ShortLine(d, ShortForm("    Archive Info") + "\n");
    return;
  }
  writeout(d, EntryTitle(d) + ":\n");
  for (int i = 0; i < count && r.Has(1); ++i) {
    int text_id = r.Byte();
    std::string text;
    if (!ReadCountedText(r, text)) break;
    std::string expanded;
    d.line += MultiLine(text, 16, expanded);
    writeout(d, std::string(ArchiveLabel(text_id)) + " " + expanded + "\n");
  }
  writeout(d, "\n");
}

void HardwareInfo(Deck& d) {
  const int count = d.data[0];
  const uint8_t* entry = d.data + 1;  // the scan guarantees 3 bytes per entry
  if (count > 0 && entry[0] == 0 && entry[2] == 1) {
    if (entry[1] >= 21 && entry[1] <= 25) d.cpc = 1;
    if (entry[1] == 9) d.sam = 1;
  }
  if (d.info != kFullInfo) {
    if (count > 0 && entry[0] == 0 && entry[2] == 1)
      ShortLine(d, "    This tape is made for " + HardwareIdName(0, entry[1]) + " !\n");
    else
      ShortLine(d, ShortForm("    Hardware Type") + "\n");
    return;
  }
  static const char* const headings[] = {
      "  Runs on the following hardware:\n", "  Uses the following hardware:\n",
      "  Runs, but it doesn't use the following hardware:\n",
      "  Doesn't run on the following hardware:\n"};
  writeout(d, EntryTitle(d) + ":\n");
  for (int value = 0; value < 4; ++value) {
    int previous_type = -1;
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = entry + 3 * i;
      if (e[2] != value) continue;
      if (previous_type < 0) writeout(d, headings[value]);
      std::string type_name = HardwareTypeName(e[0]);
      std::string id_name = HardwareIdName(e[0], e[1]);
      if (e[0] == previous_type)
        writeout(d, "      " + std::string(type_name.size(), ' ') + "  " + id_name + "\n");
      else
        writeout(d, "      " + type_name + ": " + id_name + "\n");
      previous_type = e[0];
    }
  }
  writeout(d, "\n");
}

void EmulationInfo(Deck& d) {
  if (d.info == kFullInfo) {
    d.line++;
    writeout(d, EntryTitle(d) + "\n\n");
  } else {
    ShortLine(d, "    Information for emulators.\n");
  }
}

// The trainer table of a POKEs custom info block, from its custom data (`r` bounded to it).
void PokeTable(Deck& d, BodyReader r) {
  std::string description;
  if (!ReadCountedText(r, description)) return;
  if (r.data[0] != 0) {  // the description's length
    std::string expanded;
    d.line += MultiLine(description, 15, expanded) + 1;
    writeout(d, "  Description: " + expanded + "\n\n");
  }
  writeout(d, "          Trainer Description                       Poke Val Org Page\n");
  writeout(d, "         -------------------------------------------------------------\n");
  int trainers = r.Has(1) ? r.Byte() : 0;
  for (int t = 0; t < trainers; ++t) {
    std::string name;
    if (!ReadCountedText(r, name) || !r.Has(1)) return;
    int pokes = r.Byte();
    for (int p = 0; p < pokes; ++p) {
      // Each poke takes five bytes; a cut-off one ends the table, and rows already written stay.
      if (!r.Has(5)) return;
      int page = r.Byte();
      int address = r.Byte();
      // Low byte first: 0x00 then 0x80 gives 32768. Separate statements fix the order of the two
      // reads.
      address |= r.Byte() << 8;
      int value = r.Byte();
      int original = r.Byte();
      std::string column = p == 0 ? "          " + name : "          ";
      MakeFixedString(column, 48);
      // Bits 0x10, 0x20 and 0x08 of `page` replace value, original and page number with a dash.
      // For 0x15 the value is a dash and the page is 5.
      writeout(d, column + (p == 0 ? "  " : " +") + Format(" %5d ", address) +
                      ((page & 0x10) ? "  -" : Format("%3d", value)) + " " +
                      ((page & 0x20) ? "  -" : Format("%3d", original)) + " " +
                      ((page & 0x08) ? "   -" : Format("%4d", page & 0x07)) + "\n");
    }
  }
}

void CustomInfo(Deck& d) {
  const std::string kind = ImageText(d.data, 16);
  const bool pokes = std::string(reinterpret_cast<const char*>(d.data), 16) == kPokesKind;
  if (d.info != kFullInfo) {
    if (pokes)
      ShortLine(d, ShortForm("    Custom Info: " + kind) + "\n");
    else
      ShortLine(d, "    Custom Info: " + kind + "\n");
    return;
  }
  writeout(d, EntryTitle(d) + ": " + kind + "\n");
  if (pokes) {
    uint64_t length = Get4u(d.data + 16);
    uint64_t in_block = d.body_len - 20;
    PokeTable(d, BodyReader{d.data + 20, length < in_block ? length : in_block});
  }
  writeout(d, "\n");
}

void Snapshot(Deck& d) {
  if (d.info != kFullInfo) {
    ShortLine(d, "    Snapshot               (Not Supported yet)\n");
    return;
  }
  const int type = d.data[0];
  d.line++;
  writeout(d, EntryTitle(d) + "\n\n");
  d.line++;
  writeout(d, std::string("                      ") +
                  (type == 0 ? "Type: Z80" : type == 1 ? "Type: SNA" : "Unknown Type") + "\n\n");
}

void MergedTapes(Deck& d) {
  if (d.info == kFullInfo) {
    d.line++;
    writeout(d, EntryTitle(d) + "\n\n");
  } else {
    ShortLine(d, "    Start of the new tape  (Merged Tapes)\n");
  }
}

}  // namespace

// Outside the unnamed namespace because the data and flow dispatchers fall back to it too.
void UnknownBlock(Deck& d) {
  if (d.info == kFullInfo) {
    d.line++;
    writeout(d, EntryOpening(d) + Format("%02X Unknown Block \n\n", d.id));
  } else {
    ShortLine(d, Format("    Unknown block %02X !\n", d.id));
  }
}

void DescriptiveBlock(Deck& d) {
  switch (d.id) {
    case 0x30: Description(d); break;
    case 0x31: Message(d); break;
    case 0x32: ArchiveInfo(d); break;
    case 0x33: HardwareInfo(d); break;
    case 0x34: EmulationInfo(d); break;
    case 0x35: CustomInfo(d); break;
    case 0x40: Snapshot(d); break;
    case 0x5A: MergedTapes(d); break;
    default: UnknownBlock(d); break;
  }
}

}  // namespace rlmdeck
