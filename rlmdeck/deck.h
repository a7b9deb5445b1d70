// The run state of the tape player, converter and inspector: switch settings, the loaded image,
// the block walk, the report state, the signal side and the console, composed in one Deck per run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rlmdeck/flow_blocks.h"
#include "rlmdeck/pulse_engine.h"
#include "shared/files/input_bytes.h"
#include "shared/run/console_out.h"
#include "shared/sound/output_stage.h"

namespace rlmdeck {

// Output modes (`info`).
inline constexpr int kPlay = 0;     // playback or VOC conversion
inline constexpr int kFullInfo = 1; // "/info": the extensive report
inline constexpr int kOneLine = 2;  // "/one": one line per block

// Console text held for standard output and written there in large pieces: when it passes
// kFlushAt bytes, before a key wait, at the end of the walk and when the run's state is
// destroyed (so also before the error line of a run that ends with an error).
struct ConsoleBuffer {
  static constexpr size_t kFlushAt = size_t{1} << 16;
  std::string text;

  ConsoleBuffer() = default;
  ConsoleBuffer(ConsoleBuffer&& other) noexcept : text(std::move(other.text)) { other.text.clear(); }
  ConsoleBuffer& operator=(ConsoleBuffer&& other) noexcept {
    if (this != &other) {
      Flush();
      text = std::move(other.text);
      other.text.clear();
    }
    return *this;
  }
  ~ConsoleBuffer() { Flush(); }
  // Hands the text held to standard output.
  void Flush();
};

// The switch settings and file names, set by the command line.
struct DeckSettings {
  int voc = 0;        // 1: write a VOC file instead of playing
  int wav = 0;        // with voc: 1 writes a WAV file instead of a VOC file ("/wav")
  int upside_down = 0;  // 1: the output signal is inverted ("/u")
  int replace = 0;      // 1: an existing output file may be replaced ("/y")
  int info = kPlay;   // kPlay, kFullInfo or kOneLine
  int pages = 0;      // 1: stop after each screen page of a report
  int expand = 0;     // 1: groups are not collapsed in the listings
  int mode128 = 0;    // 1: 128k mode
  int starting = 1;   // first block to use, counted from 1
  int ending = 0;     // last block to use, counted from 1; 0: up to the last block
  int nfreq = 0;      // frequency given with "/freq"; 0: none given
  int freq = 44100;   // sampling frequency in Hz used for all output
  int files = 0;      // file names seen on the command line
  std::string finp;   // input image name
  std::string fout;   // output VOC (or WAV) name
};

// The loaded image, owned by the loading (run.cpp) for the whole run.
struct DeckImage {
  int64_t flen = 0;             // length of the image file in bytes
  InputBytes input;             // the image file's bytes, mapped or read
  const uint8_t* image = nullptr;  // the image from file offset 10 onward (in `input`)
  size_t image_len = 0;         // bytes at `image`
};

// The block scan and the walk's place in it; the handlers read the current block from here.
struct BlockWalk {
  std::vector<size_t> block;    // offset in `image` of the id byte of every block
  int numblocks = 0;            // blocks found; lowered to `ending` when an end block is given
  int not_rec = 0;              // 1 when the scan met an id outside the catalogue
  int curr = 0;                 // index of the current block (block number minus 1)
  int id = 0;                   // id of the current block
  const uint8_t* data = nullptr;  // body of the current block (the byte after its id)
  uint64_t body_len = 0;        // bytes of that body; a handler never reads beyond them
};

// What the report keeps from block to block: the line switch, the screen page, the last key,
// the key waits and the machine flags of the hardware info blocks.
struct ReportState {
  int draw = 1;      // 1: the current block prints its line in modes kPlay and kOneLine
  int line = 3;      // lines on the current screen page
  uint8_t k = 0;     // the last key read
  uint64_t user_waits = 0;  // key waits the user could answer: standard input had not ended
  int cpc = 0;       // set by a hardware info block naming an Amstrad CPC
  int sam = 0;       // set by a hardware info block naming a SAM Coupe
};

// One run: the parts above by owner, then the signal side and the console.
struct Deck : DeckSettings, DeckImage, BlockWalk, ReportState {
  // The pulse engine's factor: samples per T-state, freq / 3500000.0.
  double cycle = 0.0;

  // The sample output stage; its `amp` is the current output level.
  OutputStage out;

  // The pulse engine's working state, filled anew by every signal block.
  PulseEngine engine;
  // The loop, call and selection state of the flow-control blocks.
  FlowState flow;

  // Console text on its way to standard output, written in large pieces (see Emit).
  ConsoleBuffer console;
  // The reused buffer of the console piece being built (see Piece in report.h).
  std::string piece;

  // When set, every console text of the run is appended here instead of going to standard
  // output (for tests that run the walk in-process).
  std::string* capture = nullptr;
};

// Writes `text` to the run's console (standard output through d.console, or `capture`), as data.
inline void Emit(Deck& d, std::string_view text) {
  if (d.capture) {
    d.capture->append(text);
    return;
  }
  // Playback and conversion write every line through standard output as the tape gets there;
  // the long reports go out in large pieces.
  if (d.info == kPlay) {
    ConsoleWrite(text);
    return;
  }
  d.console.text.append(text);
  if (d.console.text.size() >= ConsoleBuffer::kFlushAt) d.console.Flush();
}

// Block number shown to the user (index + 1) and the file offset of the id byte of the
// current block.
inline int BlockNumber(const BlockWalk& w) { return w.curr + 1; }
inline uint64_t FileOffset(const BlockWalk& w) {
  return static_cast<uint64_t>(w.block[static_cast<size_t>(w.curr)]) + 10;
}

// True when the current block is the last one the walk processes (the end block, or the last
// block of the image).
inline bool IsLastBlock(const BlockWalk& w) { return w.curr == w.numblocks - 1; }

}  // namespace rlmdeck
