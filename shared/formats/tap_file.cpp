#include "shared/formats/tap_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "shared/files/in_file.h"
#include "shared/formats/byte_fields.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

const uint8_t tapbuf[16] = {'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W', 0, 0, 0, 0};

namespace {

// Ends the run when `total` pulse bytes would not fit the length field; the output, which could
// not be completed with a true length, is removed.
void CheckTapLength(TapWriter& w, uint64_t total) {
  if (total <= kMaxTapData) return;
  w.ofh.Discard();
  w.mode = TapMode::kClosed;
  Error("The .TAP file " + w.ofh.name() + " would grow beyond 4 GiB!");
}

// The 16 fixed bytes and the length `len` as 4 bytes, least significant first.
void WriteTapHeader(TapWriter& w, uint64_t len) {
  uint8_t head[kTapHeaderLen];
  std::memcpy(head, tapbuf, sizeof tapbuf);
  Put4(head + sizeof tapbuf, static_cast<int32_t>(static_cast<uint32_t>(len)));
  w.ofh.Write(head, sizeof head);
}

// Sends `alen` bytes at `a` and `blen` at `b` where the writer's mode puts them.
void Emit(TapWriter& w, const uint8_t* a, size_t alen, const uint8_t* b, size_t blen) {
  switch (w.mode) {
    case TapMode::kWrite:
    case TapMode::kCounted:
      w.ofh.WriteDirect(a, alen, b, blen);
      return;
    case TapMode::kHold:
      w.held.insert(w.held.end(), a, a + alen);
      if (blen != 0) w.held.insert(w.held.end(), b, b + blen);
      return;
    case TapMode::kCount:
    case TapMode::kClosed:
      return;
  }
}

// Writes the buffer and completes the output's header, as far as the mode allows.
void Complete(TapWriter& w) {
  CheckTapLength(w, w.wlen);
  Emit(w, w.filebuf.data(), static_cast<size_t>(w.bufpos), nullptr, 0);
  w.bufpos = 0;
  switch (w.mode) {
    case TapMode::kWrite: {
      uint8_t len[4];
      Put4(len, static_cast<int32_t>(static_cast<uint32_t>(w.wlen)));
      w.ofh.WriteAt(sizeof tapbuf, len, sizeof len);
      break;
    }
    case TapMode::kHold:
      WriteTapHeader(w, w.wlen);
      if (!w.held.empty()) w.ofh.WriteDirect(w.held.data(), w.held.size());
      break;
    case TapMode::kCounted:
      if (w.wlen != w.counted) Error("Could not write file " + w.ofh.name() + " !");
      break;
    case TapMode::kCount:
    case TapMode::kClosed:
      break;
  }
}

}  // namespace

bool IsTapSignature(const uint8_t* head, size_t len) {
  return len >= kTapSignature.size() && std::memcmp(head, kTapSignature.data(), kTapSignature.size()) == 0;
}

int LoadTapInput(InputBytes& in, const std::string& filename, ByteSpan& pulses,
                 uint64_t max_pulses) {
  pulses = {};
  // An input opened already (to look at its first bytes) is taken as it stands.
  if (!in.is_open()) {
    if (const int res = in.Open(filename); res != kInputLoaded) return res;
  }
  const ByteSpan head = in.Head(kTapHeaderLen);
  if (head.length < static_cast<size_t>(kTapHeaderLen)) return 3;
  if (!IsTapSignature(head.data, head.length)) return 3;
  auto too_long = [&](uint64_t limit) {
    InputTooLong(filename, static_cast<long long>(limit), "pulse bytes");
  };
  if (in.regular()) {
    if (static_cast<uint64_t>(in.size_hint() - kTapHeaderLen) > max_pulses) too_long(max_pulses);
    if (const int res = in.Load(); res != kInputLoaded) return res;
  } else {
    // A stream is read no further than the pulse bytes a length field can count.
    const uint64_t limit = std::min(max_pulses, kMaxTapData);
    const int res = in.LoadAtMost(kTapHeaderLen + limit);
    if (res == kInputTooLong) too_long(limit);
    if (res != kInputLoaded) return res;
  }
  const ByteSpan file = in.bytes();
  if (file.length > static_cast<size_t>(kTapHeaderLen))
    pulses = {file.data + kTapHeaderLen, file.length - kTapHeaderLen};
  return 0;
}

uint32_t TapDataLength(InputBytes& in) {
  uint8_t field[4] = {};
  if (in.ReadAt(sizeof tapbuf, field, sizeof field) != sizeof field) return 0;
  return static_cast<uint32_t>(Get4(field));
}

void WarnIfTapCut(const std::string& filename, uint32_t declared, uint64_t held) {
  if (declared == 0 || held >= declared) return;
  Warning(Format("%s is damaged: its header gives %u pulse bytes, the file holds %llu",
                 filename.c_str(), declared, static_cast<unsigned long long>(held)));
  MarkIncomplete();
}

int LoadTAP(const std::string& filename, std::vector<uint8_t>& pulses, uint64_t max_pulses) {
  InputBytes in;
  ByteSpan where;
  const int res = LoadTapInput(in, filename, where, max_pulses);
  if (res == 0) pulses.assign(where.data, where.data + where.length);
  return res;
}

TapWriter::~TapWriter() {
  if (mode == TapMode::kClosed || mode == TapMode::kCount || !ofh.IsOpen()) return;
  // The run is ending with an error: the file gets a true length for what it holds (ofh then
  // decides whether it is put in place).
  try {
    Complete(*this);
  } catch (const RunError&) {
  }
}

bool CreateTapOutput(TapWriter& w, const std::string& fout) {
  w.bufpos = 0;
  w.wlen = 0;
  w.counted = 0;
  w.held.clear();
  w.mode = TapMode::kClosed;
  w.ofh.Create(fout);
  if (!w.ofh.CanSeek()) {
    w.mode = TapMode::kHold;
    return false;
  }
  WriteTapHeader(w, 0);
  w.mode = TapMode::kWrite;
  return true;
}

void BeginTapCount(TapWriter& w) {
  w.mode = TapMode::kCount;
  w.bufpos = 0;
  w.wlen = 0;
}

void BeginTapData(TapWriter& w) {
  CheckTapLength(w, w.wlen);
  w.counted = w.wlen;
  w.bufpos = 0;
  w.wlen = 0;
  w.mode = TapMode::kCounted;
  WriteTapHeader(w, w.counted);
}

void FlushTapBuffer(TapWriter& w) {
  CheckTapLength(w, w.wlen);
  Emit(w, w.filebuf.data(), static_cast<size_t>(w.bufpos), nullptr, 0);
  w.bufpos = 0;
}

void PutTapBytes(TapWriter& w, const uint8_t* data, size_t n) {
  w.wlen += n;
  const size_t pos = static_cast<size_t>(w.bufpos);
  if (pos + n < static_cast<size_t>(kTapBufLen)) {
    if (n != 0) std::memcpy(w.filebuf.data() + pos, data, n);
    w.bufpos = static_cast<int>(pos + n);
    return;
  }
  // The buffered bytes and the run go out together.
  CheckTapLength(w, w.wlen);
  Emit(w, w.filebuf.data(), pos, data, n);
  w.bufpos = 0;
}

void FinishTap(TapWriter& w) {
  if (w.mode == TapMode::kClosed) return;
  Complete(w);
  w.mode = TapMode::kClosed;
  w.ofh.Close();
}
