#include "rlmflat/rlmflat.h"


#include <cstdio>
#include <new>

#include "rlmflat/tap_blocks.h"
#include "shared/command_line.h"
#include "shared/command_words.h"
#include "shared/console_text.h"
#include "shared/error.h"
#include "shared/in_file.h"
#include "shared/out_file.h"
#include "shared/output_guard.h"
#include "shared/rlm_image.h"

namespace rlmflat {

namespace {

const char kCorrupt[] = "Input file corrupt or in a wrong format!";

// Handles the block at run.pos by its id: converts it, or steps over it and raises the flag of
// its kind. Returns false when a block to convert does not lie within the image.
bool HandleBlock(Run& run) {
  const uint8_t id = run.image[run.pos];
  const uint8_t* body = run.image + run.pos + 1;
  const uint64_t avail = run.rawlen - run.pos - 1;
  switch (id) {
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15:
      run.non64data = 1;
      return true;
    case 0x16:
      ++run.convblocks;
      return ConvertRomBlock(run.tap, body, avail);
    case 0x17:
      ++run.convblocks;
      return ConvertTurboBlock(run.tap, body, avail);
    case 0x20:
      ++run.convblocks;
      return ConvertPauseBlock(run.tap, body, avail);
    case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x40:
      run.notimpl = 1;
      return true;
    default:
      if (!IsKnownBlockId(id)) run.not_rec = 1;
      return true;
  }
}

}  // namespace

void ParseCommandLine(Run& run, const std::vector<std::string>& args) {
  for (const std::string& word : args) {
    if (IsSwitch(word)) {
      if (word.size() > 1 && word[1] == 'y')
        run.replace = true;
      else
        invalidoption(word);
    } else {
      TakeFileName(word, run.files, run.finp, run.fout);
    }
  }
  CheckFileNames(run.files, run.finp, run.fout, "tap");
}

int LoadFile(Run& run, const std::string& filename) {
  FilePtr in = OpenInputFile(filename);
  if (!in) return 1;
  const int64_t flen = FileLength(in.get());
  if (flen < 0) return 3;
  // The header is checked before anything is mapped or taken for the image, so that a large
  // file of another kind costs one small read.
  uint8_t head[kRlmHeaderSize];
  const size_t got = std::fread(head, 1, sizeof head, in.get());
  if (got < sizeof head) return 3;
  AcceptRlmHeader(head, got, kCorrupt, Print, nullptr);
  const size_t area = static_cast<size_t>(flen) - kRlmHeaderSize;
  // The image is used where its pages lie when the file can be mapped as it is.
  if (run.map.Map(filename) && run.map.size() == static_cast<size_t>(flen)) {
    run.image = run.map.data() + kRlmHeaderSize;
    run.rawlen = area;
  } else {
    run.map.Reset();
    try {
      SizeInputBuffer(run.raw, area);
    } catch (const std::bad_alloc&) {
      return 2;
    }
    run.rawlen = std::fread(run.raw.data(), 1, run.raw.size(), in.get());
    run.image = run.raw.data();
  }
  std::printf("\nLoading File (%lld bytes) ...\n", static_cast<long long>(area));
  return 0;
}

namespace {

// Walks the blocks from the start of the image into run.tap, counting them afresh. Returns
// false when a block to convert does not lie within the image (the walk ends there).
bool WalkBlocks(Run& run) {
  run.pos = 0;
  run.numblocks = run.convblocks = 0;
  run.notimpl = run.non64data = run.not_rec = 0;
  bool whole = true;
  while (run.pos < run.rawlen) {
    const uint64_t body = BlockBodyLength(run.image, run.rawlen, run.pos);
    whole = HandleBlock(run);
    ++run.numblocks;
    // A block that reaches past the end of the image is the last one walked; the image, and
    // so the TAP file, is incomplete.
    if (whole && body == kBlockRunsPastEnd) MarkIncomplete();
    if (!whole || body == kBlockRunsPastEnd) break;
    run.pos += static_cast<size_t>(1 + body);
  }
  return whole;
}

}  // namespace

void Convert(Run& run) {
  const bool seeks = CreateTapOutput(run.tap, run.fout);
  std::printf("Converting file ...\n");
  std::fflush(stdout);
  // An output that cannot seek gets its length first: a pass that only counts the pulse bytes.
  if (!seeks) {
    BeginTapCount(run.tap);
    WalkBlocks(run);
    BeginTapData(run.tap);
  }
  const bool whole = WalkBlocks(run);
  FinishTap(run.tap);
  if (!whole) Error(kCorrupt);
  if (run.notimpl) Warning("Some blocks used are NOT IMPLEMENTED YET in this converter!");
  if (run.non64data) Warning("Some DATA blocks used are NOT IMPLEMENTED YET in this converter!");
  if (run.not_rec) Warning("Some blocks were not recognised!");
  std::printf("\nConverted %lld out of %lld blocks\n\n", static_cast<long long>(run.convblocks),
              static_cast<long long>(run.numblocks));
}

int Main(const std::vector<std::string>& args) {
  if (AsksForVersion(args)) return PrintVersion("rlmflat");
  std::printf("\nRLM to C64 TAP Converter v0.02b\n");
  if (args.empty() || AsksForHelp(args)) {
    std::printf("\nUsage: RLMFLAT FILE.RLM [OUTPUT.TAP]\n\n");
    std::printf("       Switches:  /y        Yes: replace an existing output file\n");
    return 0;
  }
  Run run;
  ParseCommandLine(run, args);
  RefuseSameFile(run.finp, run.fout);
  GuardOutput(run.fout, run.files == 1, OutputKind::kTap, run.replace);
  CheckLoadResult(LoadFile(run, run.finp));
  Convert(run);
  return 0;
}

}  // namespace rlmflat
