// Card sink of the output stage. Placeholder until the card driver lands: the card is never
// detected, so the players stop before they get here.
#include "shared/error.h"
#include "shared/output_stage.h"
#include "shared/sb/sb.h"

int32_t SB_Detect() { return 0; }

void InitSB(OutputStage&) { Error("SoundBlaster could not be detected!"); }
void PlaySBCard(OutputStage&, int, int) { Error("SoundBlaster could not be detected!"); }
void StopSB(OutputStage&) {}
