// The sound card driver unit: detection from BLASTER, DSP commands, DMA and interrupt set-up.
// Placeholder: the card is never detected until the driver and its emulated card land.
#pragma once

#include <cstdint>

// 1 when a card was found at the settings of BLASTER, else 0.
int32_t SB_Detect();
