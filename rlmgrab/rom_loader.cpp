#include "rlmgrab/rom_loader.h"

#include "rlmgrab/voc_rom_bytes.h"
#include "rlmgrab/wave_stream.h"

namespace rlmgrab {

namespace {
// Diff of the latest pair asked for, kept: a tone asks for the same pair wave after wave.
struct DiffMemo {
  int32_t a = -1, b = -1, result = 0;  // waves are never negative
  int32_t operator()(int32_t x, int32_t y) {
    if (x != a || y != b) {
      a = x;
      b = y;
      result = Diff(x, y);
    }
    return result;
  }
};
}  // namespace

int GetContinousPilot(Grab& g, int32_t p_len, int32_t s_len, int32_t min_len) {
  DiffMemo Diff;
  const int32_t mid = p_len + (s_len - p_len) / 2;
  g.wav = 0;
  do {
    g.lwav = g.wav;
    g.wav = GetWave(g);
    g.pause += g.wav;
  } while (Diff(g.wav, g.lwav) > 30 && g.dataleft);
  if (!g.dataleft) return 0;
  // The two similar waves start the tone: they are not gap.
  g.total = static_cast<double>(g.lwav) + g.wav;
  g.pause -= g.total;
  g.pilot = 1;
  do {
    g.lwav = g.wav;
    g.wav = GetWave(g);
    g.pilot++;
    g.total += g.wav;
  } while (g.wav < mid && Diff(g.wav, g.lwav) <= 30 && g.dataleft);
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

int GetROMData(Grab& g) {
  g.pos = 0;
  g.bytechecksum = 1;
  g.trailing = 0;
  g.data_cut = 0;
  int end = 0;
  do {
    if (!g.tap && g.dataleft && VocRomBytes(g, &end)) continue;
    if (g.tap && g.dataleft && g.rawlen - g.cur >= 20) {
      // The byte's twenty waves (8 bits, check bit, marker) straight from the pulse bytes:
      // the stream cannot end inside them.
      const uint8_t* p = TapBytes(g) + g.cur;
      int32_t w[20];
      for (int i = 0; i < 20; ++i) w[i] = p[i] != 0 ? kTapWave[p[i]] : TapZeroWave(g);
      int parity = 1;
      unsigned byte = 0;
      for (int i = 0; i < 8; ++i) {
        const unsigned bit = w[2 * i + 1] < w[2 * i] ? 1 : 0;
        byte = (byte >> 1) | (bit << 7);
        parity ^= static_cast<int>(bit);
      }
      if ((w[17] < w[16] ? 1 : 0) != parity) g.bytechecksum = 0;
      g.lwav = w[18];
      g.wav = w[19];
      end = w[19] < 1512 ? 1 : 0;
      g.cur += 20;
      g.last = g.cur - 1;
      StoreByte(g, static_cast<uint8_t>(byte));
      continue;
    }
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
      break;
    }
    if (GetROMBit(g) != parity) g.bytechecksum = 0;
    if (!g.dataleft) break;
    end = GetROMEndMarker(g);
    StoreByte(g, byte);
  } while (!end && g.dataleft);
  if (!IsRomFirstCopy(g)) {
    DiffMemo Diff;
    // Every block but a first copy is followed by a trailing tone of up to 79 short waves.
    // Only short waves count: the equal 0 bytes of a TAP pause are silence, not tone.
    g.wav = GetWave(g);
    if (g.wav < kRomMedium) {
      do {
        g.lwav = g.wav;
        g.wav = GetWave(g);
        g.trailing++;
      } while (Diff(g.wav, g.lwav) <= 30 && g.wav < kRomMedium && g.dataleft &&
               g.trailing < 79);
    }
    // The wave that ended the tone starts what follows (the next search, or the pause).
    g.cur = g.last;
  }
  return g.pos != 0 ? 1 : 0;
}

}  // namespace rlmgrab
