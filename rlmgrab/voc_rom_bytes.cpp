/*
 * Decodes 20-wave bytes straight from the listed VOC edges, working on local copies of the stream
 * position that go back to g and its edge window before more edges are requested.
 */
#include "rlmgrab/voc_rom_bytes.h"

#include "rlmgrab/wave_stream.h"

namespace rlmgrab {

int32_t VocRomBytes(Grab& g, int* end) {
  int32_t n = 0;
  int last_end = 0;
  int32_t w[20];
  while (!last_end && ListVocWaveEnds(g, 20)) {
    EdgeWindow& e = g.edge;
    const int32_t* list = EdgeList(e);
    // A table made for another cycle counts as empty, so CountWave then works out each length.
    const int32_t table =
        g.count_waves_cycle == g.cycle ? static_cast<int32_t>(g.count_waves.size()) : 0;
    const int32_t* waves = g.count_waves.data();
    int32_t at = e.at, cur = g.cur, last = g.last;
    while (e.n - at >= 20) {
      int32_t from = cur;
#pragma GCC unroll 20
      for (int i = 0; i < 20; ++i) {
        const int32_t c = list[at + i] - from;
        w[i] = c < table ? waves[c] : CountWave(g, c);
        from = list[at + i];
      }
      // Each bit is a wave pair, the shorter second wave a 1; least significant bit first.
      unsigned byte = 0;
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) byte |= (w[2 * i + 1] < w[2 * i] ? 1u : 0u) << i;
      // The check bit makes the number of 1 bits odd.
      const int parity = 1 ^ __builtin_parity(byte);
      // Byte 0x03 has two 1 bits, so parity is 1 and w[17] must be the shorter; a mismatch only
      // clears the flag, and reading goes on.
      if ((w[17] < w[16] ? 1 : 0) != parity) g.bytechecksum = 0;
      StoreByte(g, static_cast<uint8_t>(byte));
      last = list[at + 18];
      cur = list[at + 19];
      at += 20;
      ++n;
      g.lwav = w[18];
      g.wav = w[19];
      // The byte is already stored and counted when its closing pair ends the run.
      if (w[19] < 1512) {
        last_end = 1;
        break;
      }
    }
    g.cur = cur;
    g.last = last;
    e.at = at;
    e.from = cur;
  }
  // With no byte read, *end keeps the caller's value.
  if (n > 0) *end = last_end;
  return n;
}

}  // namespace rlmgrab
