// Descriptive blocks and blocks of unknown id: their short lines and extensive entries.
#include "rlmdeck/handlers.h"
#include "rlmdeck/report.h"
#include "shared/helpers.h"

namespace rlmdeck {

void UnknownBlock(Deck& d) {
  if (d.info == kFullInfo) {
    d.line++;
    writeout(d, EntryOpening(d) + Format("%02X Unknown Block \n\n", d.id));
  } else {
    ShortLine(d, Format("    Unknown block %02X !\n", d.id));
  }
}

void DescriptiveBlock(Deck& d) { UnknownBlock(d); }

}  // namespace rlmdeck
