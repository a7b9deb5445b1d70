// Runs rlmgrab's conversion in-process over a synthesised tape and reads back the image.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rlmgrab/driver.h"
#include "rlmgrab/grab_state.h"
#include "shared/formats/byte_fields.h"
#include "support/c64_tape_encoder.h"
#include "support/run_program.h"

namespace grabtest {

// One block of a written image: its id and the bytes after the id.
struct ImageBlock {
  uint8_t id = 0;
  std::vector<uint8_t> body;
  int F2(size_t off) const { return Get2(&body[off]); }
  int F1(size_t off) const { return body[off]; }
  // The data bytes of a block 0x16 or 0x17.
  std::vector<uint8_t> Data() const {
    const size_t at = id == 0x16 ? 0x28 : 0x16;
    return std::vector<uint8_t>(body.begin() + at, body.end());
  }
};

// Splits an image written by rlmgrab into blocks after its 10-byte header.
inline std::vector<ImageBlock> ParseImage(const std::string& image) {
  std::vector<ImageBlock> out;
  size_t p = 10;
  const auto* b = reinterpret_cast<const uint8_t*>(image.data());
  while (p < image.size()) {
    ImageBlock blk;
    blk.id = b[p];
    size_t len = 0;
    switch (blk.id) {
      case 0x16:
      case 0x17:
        len = 4 + Get4u(b + p + 1);
        break;
      case 0x21:
        len = 1 + b[p + 1];
        break;
      case 0x22:
        len = 0;
        break;
      case 0x33:
        len = 1 + 3 * b[p + 1];
        break;
      default:
        ADD_FAILURE() << "unexpected block id " << int(blk.id);
        return out;
    }
    if (p + 1 + len > image.size()) {
      ADD_FAILURE() << "block runs past the image";
      return out;
    }
    blk.body.assign(b + p + 1, b + p + 1 + len);
    out.push_back(blk);
    p += 1 + len;
  }
  return out;
}

struct Decoded {
  std::string out;                 // console text of the conversion
  std::string image;               // the written file
  std::vector<ImageBlock> blocks;  // its blocks after the hardware-type block
  int32_t decoded = 0;             // Convert's result
};

// The conversion a test runs: rlmgrab::Convert, or another with its signature.
using Converter = int32_t (*)(rlmgrab::Grab&);

// Converts the stream already in g.raw (g.tap, g.rate set) with the switches set in `g`.
inline Decoded ConvertRaw(rlmgrab::Grab& g, Converter convert = rlmgrab::Convert) {
  TempDir dir;
  g.fout = dir.File("out.rlm");
  g.rawlen = static_cast<int32_t>(g.raw.size());
  Decoded d;
  testing::internal::CaptureStdout();
  d.decoded = convert(g);
  d.out = testing::internal::GetCapturedStdout();
  d.image = ReadFileBytes(g.fout);
  d.blocks = ParseImage(d.image);
  if (!d.blocks.empty() && d.blocks[0].id == 0x33) d.blocks.erase(d.blocks.begin());
  return d;
}

// Converts `tape` with the switches already set in `g`: as TAP pulses, or (rate > 0) as a VOC
// sampling at `rate` Hz.
inline Decoded Convert(rlmgrab::Grab& g, const C64Tape& tape, int rate = 0,
                       Converter convert = rlmgrab::Convert) {
  if (rate > 0) {
    g.tap = 0;
    g.raw = tape.ToSamples(rate);
    g.rate = rate;
  } else {
    g.tap = 1;
    g.raw = tape.ToTapPulses(g.zero);
  }
  return ConvertRaw(g, convert);
}

// The lines of the report after "Creating ..." (every line of the conversion's text).
inline std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = out.find("file ... \n\n");
  start = start == std::string::npos ? 0 : start + 11;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    if (nl == std::string::npos) nl = out.size();
    lines.push_back(out.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Selects the loaders of `types` (LoaderType values), with no ROM blocks read first.
inline void Select(rlmgrab::Grab& g, const std::vector<int32_t>& types) {
  g.chosen[rlmgrab::kRom] = 0;
  for (const int32_t t : types) g.chosen[t] = 1;
}

using Bytes = std::vector<uint8_t>;

// n bytes whose last is the XOR of the others.
inline Bytes Payload(int n, int seed) {
  Bytes b;
  for (int i = 0; i < n - 1; ++i) b.push_back(static_cast<uint8_t>(seed + i * 13));
  b.push_back(XorOf(b));
  return b;
}

// `s` padded with spaces (or cut) to `n` bytes, as a name field.
inline Bytes Text(const std::string& s, size_t n) {
  Bytes b(s.begin(), s.end());
  b.resize(n, ' ');
  return b;
}

// The parts one after another.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes Le16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
inline Bytes Be16(int v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

inline const std::string kGood = "\xFB";
inline const std::string kBad = "\xF9";

}  // namespace grabtest
