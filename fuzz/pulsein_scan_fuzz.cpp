// Fuzzes pulsein's whole run on a sampling cut into many sound blocks: the first byte picks
// the rate, the block length, the switches (/t, /u), the second byte the threshold, the rest
// are the samples. The VOC file is put together here, so that every run reaches the pulse
// scan with its samples spread over blocks of the chosen length (mapped, or read with /u).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "pulsein/pulsein.h"
#include "shared/run/error.h"

namespace {

// Time constants of the first sound block: about 43478, 21739, 10000 and 4000 Hz.
const uint8_t kTimeConstants[] = {233, 210, 156, 6};
// Samples per sound block: around the scan's stretches of 64 and 256 samples, and longer.
const size_t kBlockLengths[] = {1, 7, 63, 64, 65, 255, 257, 100000};

void Put3(std::string& out, size_t v) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A VOC file of the samples: a type-1 block, then type-2 blocks of `block` samples each.
std::string VocFile(const uint8_t* samples, size_t n, uint8_t time_constant, size_t block) {
  std::string voc = "Creative Voice File\x1A";
  voc += std::string("\x1A\x00\x0A\x01\x29\x11", 6);
  size_t at = 0;
  bool first = true;
  do {
    const size_t k = n - at < block ? n - at : block;
    if (first) {
      voc.push_back(1);
      Put3(voc, k + 2);
      voc.push_back(static_cast<char>(time_constant));
      voc.push_back(0);
    } else {
      voc.push_back(2);
      Put3(voc, k);
    }
    voc.append(reinterpret_cast<const char*>(samples + at), k);
    at += k;
    first = false;
  } while (at < n);
  voc.push_back(0);
  return voc;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = (LimitFileSize(16 << 20), true);
  (void)limited;
  static MemFile sampling;
  static ScratchDir dir;
  if (size < 2) return 0;
  const uint8_t select = data[0], treshold = data[1];
  const std::string voc =
      VocFile(data + 2, size - 2, kTimeConstants[select & 3], kBlockLengths[(select >> 2) & 7]);
  std::vector<std::string> args;
  if (select & 0x20) args.insert(args.end(), {"/t", std::to_string(treshold)});
  if (select & 0x40) args.push_back("/u");
  args.push_back(sampling.Fill(reinterpret_cast<const uint8_t*>(voc.data()), voc.size()));
  args.push_back(dir.File("out.tap"));
  try {
    pulsein::Main(args);
  } catch (const RunError&) {
  }
  return 0;
}
