// Fuzzes rlmgrab's decoding: the first byte picks the loader switches and the input kind, the
// rest is the stream (TAP pulse bytes, or 8-bit samples at a rate the second byte picks). The
// image goes to an in-memory file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "rlmgrab/driver.h"
#include "rlmgrab/grab_state.h"
#include "shared/run/error.h"

namespace {

// Loader switches, one set per value of the selector's low four bits.
const std::vector<std::vector<std::string>> kLoaders = {
    {},          {"/stt"},  {"/180"},         {"/720"},         {"/ace"},         {"/e"},
    {"/joe"},    {"/nova"}, {"/ocean", "1"},  {"/ocean", "2"},  {"/ocean", "3"},  {"/mast"},
    {"/ket"},    {"/rain"}, {"/zoi"},         {"/stt", "/180", "/720", "/ace", "/nova"}};
const int32_t kRates[] = {22050, 44100, 96000, 8000};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Here rather than at start-up: libFuzzer installs its own file-size handler after that.
  static const bool limited = (LimitFileSize(16 << 20), true);
  (void)limited;
  static MemFile image;
  if (size < 2) return 0;
  const uint8_t select = data[0], extra = data[1];
  const bool tap = select & 0x10;
  std::vector<std::string> args = kLoaders[select & 0x0F];
  if (select & 0x20) args.insert(args.end(), {"/rom", std::to_string(extra & 3)});
  if (select & 0x40) {
    if (tap) args.insert(args.end(), {"/zero", std::to_string(extra)});
    else args.insert(args.end(), {"/tresh", std::to_string(extra)});
  }
  if (select & 0x80) args.insert(args.end(), {"/pilot", std::to_string(extra >> 2)});
  args.push_back(tap ? "in.tap" : "in.voc");
  args.push_back("out.rlm");
  try {
    rlmgrab::Grab g;
    if (!rlmgrab::ParseCommandLine(g, args)) return 0;
    g.tap = tap;
    g.raw.assign(data + 2, data + size);
    g.rawlen = static_cast<int32_t>(g.raw.size());
    g.rate = tap ? 0 : kRates[(extra >> 6) & 3];
    g.fout = image.Fill(nullptr, 0);
    rlmgrab::Convert(g);
  } catch (const RunError&) {
  }
  return 0;
}
