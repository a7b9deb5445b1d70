// Fuzzes rlmdeck on any image: the header check, the block scan, both report modes and the
// conversion of the whole image to a VOC file in memory. The first byte picks the mode and the
// block range; the rest is the image file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "rlmdeck/deck.h"
#include "rlmdeck/run.h"
#include "shared/run/error.h"

namespace {

const std::vector<std::vector<std::string>> kModes = {
    {"/info"}, {"/one"}, {"/one", "/x"}, {"/info", "/p"},
    {"/voc", "/freq", "8000"}, {"/voc", "/128", "/freq", "22050"}, {"/voc", "/x", "/freq", "3000"},
    {"/voc", "/128", "/freq", "44100"}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Here rather than at start-up: libFuzzer installs its own file-size handler after that.
  static const bool limited = (LimitFileSize(16 << 20), true);
  (void)limited;
  static MemFile image, voc;
  if (size < 1) return 0;
  const uint8_t select = data[0];
  std::vector<std::string> args = kModes[select & 7];
  if (select & 0x08) args.insert(args.end(), {"/b", std::to_string(1 + ((select >> 4) & 3))});
  if (select & 0x40) args.insert(args.end(), {"/e", std::to_string(2 + (select >> 7))});
  args.push_back(image.Fill(data + 1, size - 1));
  args.push_back(voc.Fill(nullptr, 0));
  try {
    rlmdeck::Deck d;
    rlmdeck::ParseCommandLine(d, args);
    rlmdeck::LoadImage(d);
    rlmdeck::PlayImage(d);
  } catch (const RunError&) {
  }
  return 0;
}
