/*
 * Builds a tape as a list of whole waves in T-states and renders that list as TAP pulse bytes or
 * as 8-bit samples. The encoding methods append to the shared list and return the object, so calls
 * chain in tape order, while the renderers leave the list unchanged. The ROM byte helpers supply
 * countdown and check byte, and RomCopy adds only the wave layout around the bytes it is given.
 */
#include "support/c64_tape_encoder.h"

#include <cmath>

#include "support/voc_builder.h"

C64Tape& C64Tape::Wave(double t, int count) {
  for (int i = 0; i < count; ++i) waves_.push_back(t);
  return *this;
}

C64Tape& C64Tape::RomCopy(const std::vector<uint8_t>& bytes, int pilot, int trailing,
                          RomFaults faults) {
  // Both bit values use one short and one medium wave, so only the order tells them apart.
  auto bit = [&](int v) {
    if (v) {
      Wave(kEncRomMedium);
      Wave(kEncRomShort);
    } else {
      Wave(kEncRomShort);
      Wave(kEncRomMedium);
    }
  };
  Wave(kEncRomShort, pilot);
  Wave(kEncRomLong);
  Wave(kEncRomMedium);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Starting at 1 makes the check bit odd parity: 0x03 has two 1 bits, so parity stays 1 and
    // nine bits carry three.
    int parity = 1;
    for (int b = 0; b < 8; ++b) {
      const int v = (bytes[i] >> b) & 1;
      parity ^= v;
      bit(v);
    }
    // The default of -1 matches no index, so no check bit is inverted.
    if (static_cast<int>(i) == faults.bad_check_bit_at) parity ^= 1;
    bit(parity);
    Wave(kEncRomLong);
    // The second marker wave says what follows: medium for another byte, short for the end of
    // data. With empty `bytes` no end marker is written at all.
    Wave(i + 1 < bytes.size() ? kEncRomMedium : kEncRomShort);
  }
  Wave(kEncRomShort, trailing);
  return *this;
}

C64Tape& C64Tape::TurboByte(const TurboFormat& f, uint8_t b) {
  for (int i = 0; i < f.addbits; ++i) Wave(f.addvalue ? f.bit1 : f.bit0);
  for (int i = 0; i < 8; ++i) {
    const int v = f.msb_first ? (b >> (7 - i)) & 1 : (b >> i) & 1;
    Wave(v ? f.bit1 : f.bit0);
  }
  return *this;
}

C64Tape& C64Tape::TurboBytes(const TurboFormat& f, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) TurboByte(f, b);
  return *this;
}

C64Tape& C64Tape::TurboBlock(const TurboFormat& f, uint8_t leadin, int count,
                             const std::vector<uint8_t>& bytes) {
  for (int i = 0; i < count; ++i) TurboByte(f, leadin);
  return TurboBytes(f, bytes);
}

C64Tape& C64Tape::Append(const C64Tape& other) {
  waves_.insert(waves_.end(), other.waves_.begin(), other.waves_.end());
  return *this;
}

double C64Tape::total() const {
  double t = 0;
  for (double w : waves_) t += w;
  return t;
}

std::vector<uint8_t> C64Tape::ToTapPulses(int zero) const {
  std::vector<uint8_t> out;
  for (double w : waves_) {
    // One unit is 28.4192 T-states, so the short, medium and long ROM waves become 43, 63 and 83.
    long units = std::lround(w / (8 * 3.5524));
    if (units > 255) {
      // `zero` must be positive, or this loop never ends. With 2550, a wave of 6000 units gives 0,
      // 0, 255, 255, 255, 135.
      for (; units >= zero; units -= zero) out.push_back(0);
      for (; units > 255; units -= 255) out.push_back(255);
      if (units >= 1) out.push_back(static_cast<uint8_t>(units));
    } else {
      // At least 1, because a 0 byte stands for a long wave.
      out.push_back(static_cast<uint8_t>(units < 1 ? 1 : units));
    }
  }
  return out;
}

std::string C64Tape::ToTapFile(int zero) const {
  std::vector<uint8_t> pulses = ToTapPulses(zero);
  std::string file = "C64-TAPE-RAW";
  file.push_back(1);
  file.append(3, '\0');
  // The length counts pulse bytes only, not the header, and is stored low byte first.
  const uint32_t n = static_cast<uint32_t>(pulses.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  file.append(pulses.begin(), pulses.end());
  return file;
}

std::vector<uint8_t> C64Tape::ToSamples(int rate) const {
  std::vector<uint8_t> out;
  const double per_t = rate / 3500000.0;
  double t = 0;
  long at = 0;
  for (double w : waves_) {
    // Edges are rounded from the running time, not per wave, so rounding errors don't add up. At
    // 44100 Hz a short wave is 15.52 samples: the first one gets 16 samples and the next 15.
    const long mid = std::lround((t + w / 2) * per_t);
    const long end = std::lround((t + w) * per_t);
    for (; at < mid; ++at) out.push_back(0x30);
    for (; at < end; ++at) out.push_back(0xD0);
    t += w;
  }
  return out;
}

std::string C64Tape::ToVocFile(int rate) const {
  return VocBuilder().Sound9(rate, ToSamples(rate)).Terminator().Bytes();
}

uint8_t XorOf(const std::vector<uint8_t>& bytes) {
  uint8_t x = 0;
  for (uint8_t b : bytes) x ^= b;
  return x;
}

namespace {
std::vector<uint8_t> Countdown(bool first_copy) {
  std::vector<uint8_t> c;
  for (int i = 9; i >= 1; --i) c.push_back(static_cast<uint8_t>(first_copy ? 0x80 | i : i));
  return c;
}
}  // namespace

std::vector<uint8_t> RomHeaderBytes(bool first_copy, uint8_t type, uint16_t start, uint16_t end,
                                    const std::string& name) {
  std::vector<uint8_t> body = {type, static_cast<uint8_t>(start), static_cast<uint8_t>(start >> 8),
                               static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8)};
  for (size_t i = 0; i < 16; ++i) body.push_back(i < name.size() ? name[i] : ' ');
  body.resize(192, ' ');
  // The check byte covers the 192 body bytes but not the countdown, which goes in front
  // afterwards: 9 + 192 + 1 = 202.
  body.push_back(XorOf(body));
  std::vector<uint8_t> out = Countdown(first_copy);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> RomDataBytes(bool first_copy, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out = Countdown(first_copy);
  out.insert(out.end(), payload.begin(), payload.end());
  out.push_back(XorOf(payload));
  return out;
}
