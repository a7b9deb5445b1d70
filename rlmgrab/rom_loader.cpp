#include "rlmgrab/rom_loader.h"

#include "rlmgrab/rom_fast.h"
#include "rlmgrab/wave_stream.h"

namespace rlmgrab {

int GetContinousPilot(Grab& g, int32_t p_len, int32_t s_len, int32_t min_len) {
  const int32_t mid = p_len + (s_len - p_len) / 2;
  g.wav = 0;
  // Where the previous and the latest wave began: the tone starts with the previous one.
  int32_t lwav_at = g.cur, wav_at = g.cur;
  do {
    g.lwav = g.wav;
    lwav_at = wav_at;
    g.wav = GetWave(g);
    wav_at = g.last;
    g.pause += g.wav;
  } while (!SimilarWaves(g.wav, g.lwav) && g.dataleft);
  if (!g.dataleft) return 0;
  g.lead_start = lwav_at;
  // The two similar waves start the tone: they are not gap.
  g.total = static_cast<double>(g.lwav) + g.wav;
  g.pause -= g.total;
  g.pilot = 1;
  do {
    FastToneRun(g, mid);
  } while (ToneWaveByRule(g, mid));
  // The wave that ended the tone is not part of it: it belongs to what follows.
  g.total -= g.wav;
  if (g.pilot < min_len || !g.dataleft) {
    // Too short, or cut off by the end of the input: gap. The ending wave is given back to
    // the next search, which may start a pilot with it (after a TAP pause of 0 bytes the
    // first pilot wave ends the candidate that the 0 bytes form).
    g.pause += g.total;
    g.cur = g.last;
    if (!g.dataleft) g.pause += g.wav;
    return 0;
  }
  return 1;
}

bool ToneWaveByRule(Grab& g, int32_t mid) {
  g.lwav = g.wav;
  g.wav = GetWave(g);
  g.pilot++;
  g.total += g.wav;
  return g.wav < mid && SimilarWaves(g.wav, g.lwav) && g.dataleft;
}

int GetROMSync(Grab& g) {
  GetWave(g);
  return g.dataleft;
}

int GetROMBit(Grab& g) {
  g.lwav = GetWave(g);
  if (g.dataleft) g.wav = GetWave(g);
  return g.wav < g.lwav ? 1 : 0;
}

int GetROMEndMarker(Grab& g) {
  g.lwav = GetWave(g);
  if (g.dataleft) g.wav = GetWave(g);
  return g.wav < 1512 ? 1 : 0;
}

bool IsRomFirstCopy(const Grab& g) {
  if (g.pos < 9) return false;
  for (int i = 0; i < 9; ++i)
    if (g.data[i] != 0x89 - i) return false;
  return true;
}

bool ReadRomByteByRule(Grab& g, int* end) {
  int parity = 1;
  uint8_t byte = 0;
  for (int i = 0; i < 8 && g.dataleft; ++i) {
    const int bit = GetROMBit(g);
    byte = static_cast<uint8_t>((byte >> 1) | (bit << 7));
    parity ^= bit;
  }
  if (!g.dataleft) {
    // Cut off before its check bit: the byte is dropped.
    g.bytechecksum = 0;
    return false;
  }
  if (GetROMBit(g) != parity) g.bytechecksum = 0;
  if (!g.dataleft) return false;
  *end = GetROMEndMarker(g);
  StoreByte(g, byte);
  return true;
}

int GetROMData(Grab& g) {
  g.pos = 0;
  g.bytechecksum = 1;
  g.trailing = 0;
  g.data_cut = 0;
  int end = 0;
  do {
    if (FastRomBytes(g, &end)) continue;
    if (!ReadRomByteByRule(g, &end)) break;
  } while (!end && g.dataleft);
  if (!IsRomFirstCopy(g)) {
    // Every block but a first copy is followed by a trailing tone of up to 79 short waves.
    // Only short waves count: the equal 0 bytes of a TAP pause are silence, not tone.
    g.wav = GetWave(g);
    if (g.wav < kRomMedium) {
      do {
        g.lwav = g.wav;
        g.wav = GetWave(g);
        g.trailing++;
      } while (SimilarWaves(g.wav, g.lwav) && g.wav < kRomMedium && g.dataleft &&
               g.trailing < 79);
    }
    // The wave that ended the tone starts what follows (the next search, or the pause).
    g.cur = g.last;
  }
  return g.pos != 0 ? 1 : 0;
}

}  // namespace rlmgrab
