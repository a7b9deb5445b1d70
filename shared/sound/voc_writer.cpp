#include "shared/sound/voc_writer.h"

#include <algorithm>
#include <cstring>

#include "shared/formats/byte_fields.h"
#include "shared/formats/wav_writer.h"
#include "shared/run/error.h"
#include "shared/sound/output_stage.h"

const uint8_t vochead[26] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
                             'e', ' ', 'F', 'i', 'l', 'e', 0x1A, 26,  0,   0x0A, 0x01, 0x29, 0x11};

namespace {

// Lowest rate whose type-1 time constant (256 - 1000000 / rate) does not wrap below 0.
constexpr int kLowestType1Rate = 3892;
constexpr int kHighestType1Rate = 20000;

// Rewrites the WAV header with the sizes written so far and goes back to the end, so that a
// run ending with an error leaves a WAV file that holds every block written before it.
void UpdateWavHeader(OutputStage& out) {
  if (!out.ofh.CanSeek()) return;  // a pipe carries the streaming sizes written first
  const auto head = WavHeader(static_cast<uint32_t>(out.freq), static_cast<uint32_t>(out.wavlen));
  out.ofh.Seek(0);
  out.ofh.Write(head.data(), head.size());
  out.ofh.Seek(static_cast<int64_t>(head.size() + out.wavlen));
}

void WriteContinuationBlock(OutputStage& out, int count) {
  if (out.wav) {
    if (out.wavlen + static_cast<uint64_t>(count) > kMaxWavData)
      Error("The .WAV file " + out.fout + " would grow beyond 4 GiB!");
    out.ofh.Write(out.vocbuf.data(), static_cast<size_t>(count));
    out.wavlen += static_cast<uint64_t>(count);
    UpdateWavHeader(out);
    return;
  }
  uint8_t head[4] = {0x02, 0, 0, 0};
  Put3(head + 1, count);
  out.ofh.Write(head, sizeof head);
  out.ofh.Write(out.vocbuf.data(), static_cast<size_t>(count));
}

}  // namespace

void InitVOC(OutputStage& out) {
  out.vocbuf.assign(static_cast<size_t>(out.vocbuflen) + 256, 0);
  out.ofh.Create(out.fout);
  out.vocpos = 0;
  if (out.wav) {
    out.wavlen = 0;
    const auto rate = static_cast<uint32_t>(out.freq);
    const auto head = out.ofh.CanSeek() ? WavHeader(rate, 0) : StreamingWavHeader(rate);
    out.ofh.Write(head.data(), head.size());
    return;
  }
  out.ofh.Write(vochead, sizeof vochead);
  if (out.freq >= kLowestType1Rate && out.freq <= kHighestType1Rate) {
    const uint8_t block[7] = {1, 3, 0, 0, static_cast<uint8_t>(256 - 1000000 / out.freq), 0, 0};
    out.ofh.Write(block, sizeof block);
  } else {
    uint8_t block[17] = {9, 13, 0, 0};
    Put4(block + 4, out.freq);
    block[8] = 8;   // bits per sample
    block[9] = 1;   // channels
    out.ofh.Write(block, sizeof block);  // format, reserved and the one sample stay 0
  }
}

void PlayVOC(OutputStage& out, int amp, int len) {
  while (len > 0) {
    int n = std::min(len, out.vocbuflen - out.vocpos);
    std::memset(out.vocbuf.data() + out.vocpos, amp, static_cast<size_t>(n));
    out.vocpos += n;
    len -= n;
    if (out.vocpos >= out.vocbuflen) {
      WriteContinuationBlock(out, out.vocbuflen);
      out.vocpos = 0;
    }
  }
}

void StopVOC(OutputStage& out) {
  if (out.vocpos > 0) WriteContinuationBlock(out, out.vocpos);
  out.vocpos = 0;
  if (out.wav) {
    UpdateWavHeader(out);  // also for a file without samples
  } else {
    const uint8_t terminator[4] = {0, 0, 0, 0};
    out.ofh.Write(terminator, sizeof terminator);
  }
  out.vocbuf.clear();
  out.vocbuf.shrink_to_fit();
  out.ofh.Close();
}
