// Stand-ins for the signal blocks until their handlers land: every such block is shown as an
// unknown block and produces no sound.
#include "rlmdeck/handlers.h"

namespace rlmdeck {

void DataBlock(Deck& d) { UnknownBlock(d); }
void C64Block(Deck& d) { UnknownBlock(d); }
void FlowBlock(Deck& d) { UnknownBlock(d); }
void GenerateDataBlock(Deck&) {}
void GenerateC64Block(Deck&) {}

}  // namespace rlmdeck
