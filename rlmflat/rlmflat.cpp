#include "rlmflat/rlmflat.h"


#include <cstdio>
#include <new>

#include "rlmflat/tap_blocks.h"
#include "shared/files/in_file.h"
#include "shared/files/input_bytes.h"
#include "shared/files/out_file.h"
#include "shared/formats/output_guard.h"
#include "shared/formats/rlm_image.h"
#include "shared/run/command_line.h"
#include "shared/run/command_words.h"
#include "shared/run/console_out.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

namespace rlmflat {

namespace {

const char kCorrupt[] = "Input file corrupt or in a wrong format!";

// Writes a block whose TAP form in the catalogue is kConverted by the converter of its id.
// Returns false when the block does not lie within the `avail` bytes at `body`.
bool ConvertBlock(Run& run, uint8_t id, const uint8_t* body, uint64_t avail) {
  ++run.convblocks;
  switch (id) {
    case 0x16: return ConvertRomBlock(run.tap, body, avail);
    case 0x17: return ConvertTurboBlock(run.tap, body, avail);
    default: return ConvertPauseBlock(run.tap, body, avail);  // 0x20, the pause
  }
}

// Handles the block at run.pos by its TAP form in the catalogue: converts it, or steps over it
// and raises the flag of its kind. Returns false when a block to convert does not lie within
// the image.
bool HandleBlock(Run& run) {
  const uint8_t id = run.image[run.pos];
  const uint8_t* body = run.image + run.pos + 1;
  const uint64_t avail = run.rawlen - run.pos - 1;
  switch (BlockKindOf(id).tap) {
    case TapForm::kConverted: return ConvertBlock(run, id, body, avail);
    case TapForm::kZxData: run.non64data = 1; break;
    case TapForm::kNotImplemented: run.notimpl = 1; break;
    case TapForm::kSkipped: break;
    case TapForm::kUnknown: run.not_rec = 1; break;
  }
  return true;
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
  if (const int res = run.input.Open(filename); res != kInputLoaded) return res;
  // The header is checked before anything is mapped or read for the image, so that a large
  // file of another kind costs one small read.
  const ByteSpan head = run.input.Head(kRlmHeaderSize);
  if (head.length < kRlmHeaderSize) return 3;
  AcceptRlmHeader(head.data, head.length, kCorrupt, Print, nullptr);
  if (const int res = run.input.Load(); res != kInputLoaded) return res;
  const ByteSpan file = run.input.bytes();
  // The image is what the file held past its header (less than its length if it was cut).
  const int64_t length = run.input.regular() ? run.input.size_hint() : static_cast<int64_t>(file.length);
  const size_t area = static_cast<size_t>(length) - kRlmHeaderSize;
  run.image = file.data + kRlmHeaderSize;
  run.rawlen = file.length < kRlmHeaderSize ? 0 : file.length - kRlmHeaderSize;
  ConsolePrintf("\nLoading File (%lld bytes) ...\n", static_cast<long long>(area));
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
  ConsolePrintf("Converting file ...\n");
  ConsoleFlush();
  // An output that cannot seek gets its length first: a pass that only counts the pulse bytes.
  if (!seeks) {
    BeginTapCount(run.tap);
    WalkBlocks(run);
    BeginTapData(run.tap);
  }
  const bool whole = WalkBlocks(run);
  // A cut image ends the run with an error: the writer, destroyed as the error unwinds,
  // completes the TAP file and puts it in place only where no file of its name existed.
  if (!whole) Error(kCorrupt);
  FinishTap(run.tap);
  if (run.notimpl) Warning("Some blocks used are NOT IMPLEMENTED YET in this converter!");
  if (run.non64data) Warning("Some DATA blocks used are NOT IMPLEMENTED YET in this converter!");
  if (run.not_rec) Warning("Some blocks were not recognised!");
  ConsolePrintf("\nConverted %lld out of %lld blocks\n\n", static_cast<long long>(run.convblocks),
              static_cast<long long>(run.numblocks));
}

int Main(const std::vector<std::string>& args) {
  if (AsksForVersion(args)) return PrintVersion("rlmflat");
  // TAP data on standard output: the console text goes to standard error.
  ChooseConsole(args, nullptr);
  ConsolePrintf("\nRLM to C64 TAP Converter v0.02b\n");
  if (args.empty() || AsksForHelp(args)) {
    ConsolePrintf("\nUsage: RLMFLAT FILE.RLM [OUTPUT.TAP]\n\n");
    ConsolePrintf("       Switches:  /y        Yes: replace an existing output file\n");
    ConsolePrintf("%s", kExitStatusLine);
    return 0;
  }
  Run run;
  ParseCommandLine(run, args);
  RefuseUnusableNames(run.finp, run.fout);
  CheckOutput(run.finp, run.fout, run.files == 1, OutputKind::kTap, run.replace);
  CheckLoadResult(LoadFile(run, run.finp));
  Convert(run);
  return 0;
}

}  // namespace rlmflat
