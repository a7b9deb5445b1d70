#include "shared/formats/byte_fields.h"
#include "shared/formats/wav_writer.h"

#include <cstring>


std::array<uint8_t, 44> WavHeader(uint32_t rate, uint32_t data_len) {
  std::array<uint8_t, 44> h{};
  uint8_t* p = h.data();
  std::memcpy(p, "RIFF", 4);
  Put4(p + 4, static_cast<int32_t>(36 + data_len));
  std::memcpy(p + 8, "WAVEfmt ", 8);
  Put4(p + 16, 16);                             // size of the format chunk
  Put2(p + 20, 1);                              // PCM
  Put2(p + 22, 1);                              // mono
  Put4(p + 24, static_cast<int32_t>(rate));     // samples per second
  Put4(p + 28, static_cast<int32_t>(rate));     // bytes per second
  Put2(p + 32, 1);                              // bytes per frame
  Put2(p + 34, 8);                              // bits per sample
  std::memcpy(p + 36, "data", 4);
  Put4(p + 40, static_cast<int32_t>(data_len));
  return h;
}

std::array<uint8_t, 44> StreamingWavHeader(uint32_t rate) {
  std::array<uint8_t, 44> h = WavHeader(rate, 0);
  Put4(h.data() + 4, -1);
  Put4(h.data() + 40, -1);
  return h;
}
