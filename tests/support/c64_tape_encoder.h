// Synthesises C64 cassette signals for decoder tests: whole waves in T-states built from the
// ROM loader's and the turbo loaders' layouts, turned into TAP pulse bytes or VOC samplings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Nominal whole waves of the ROM loader (short, medium, long), T-states.
inline constexpr double kEncRomShort = 1232, kEncRomMedium = 1792, kEncRomLong = 2352;

// How turbo bytes are recorded: one wave per bit.
struct TurboFormat {
  double bit0 = 852, bit1 = 1192;  // whole waves of a 0 and a 1 bit
  bool msb_first = true;
  int addbits = 0;        // additional bits before every byte
  bool addvalue = true;   // their value
};

// Faults a ROM copy can carry.
struct RomFaults {
  int bad_check_bit_at = -1;  // the byte whose check bit is inverted
};

class C64Tape {
 public:
  // `count` waves of `t` T-states.
  C64Tape& Wave(double t, int count = 1);
  // Silence of `t` T-states: one long wave (TAP: 0 bytes and a rest byte, see ToTap).
  C64Tape& Gap(double t) { return Wave(t); }
  // One ROM copy: `pilot` short waves, the byte marker, every byte (8 bits LSB first, odd check
  // bit, a marker after it: byte marker between bytes, end-of-data marker after the last), then
  // `trailing` short waves.
  C64Tape& RomCopy(const std::vector<uint8_t>& bytes, int pilot, int trailing,
                   RomFaults faults = {});
  // A byte as turbo waves, additional bits first.
  C64Tape& TurboByte(const TurboFormat& f, uint8_t b);
  C64Tape& TurboBytes(const TurboFormat& f, const std::vector<uint8_t>& bytes);
  // `count` lead-in bytes `leadin`, then `bytes` (which start with the sync byte).
  C64Tape& TurboBlock(const TurboFormat& f, uint8_t leadin, int count,
                      const std::vector<uint8_t>& bytes);
  C64Tape& Append(const C64Tape& other);

  const std::vector<double>& waves() const { return waves_; }
  double total() const;

  // The pulse bytes of a TAP file (no header): each wave as round(t / (8 * 3.5524)) units; a
  // wave above 255 units as 0 bytes of `zero` units each, then bytes of 255 and one
  // byte for the rest.
  std::vector<uint8_t> ToTapPulses(int zero = 2550) const;
  // A whole TAP file: "C64-TAPE-RAW", version 1, the length field, the pulses.
  std::string ToTapFile(int zero = 2550) const;
  // 8-bit samples at `rate` Hz: every wave a low half (0x30) then a high half (0xD0), the edges
  // at the nearest sample to their exact times.
  std::vector<uint8_t> ToSamples(int rate) const;
  // A VOC file (one type-9 sound block and the terminator) holding ToSamples(rate).
  std::string ToVocFile(int rate) const;

 private:
  std::vector<double> waves_;
};

// ROM header bytes as the C64 writes them: the countdown (0x89.. for the first copy, 0x09..
// for the second), file type, start, end, 16-character name padded with blanks, 171 blanks,
// and the XOR check byte: 202 bytes.
std::vector<uint8_t> RomHeaderBytes(bool first_copy, uint8_t type, uint16_t start, uint16_t end,
                                    const std::string& name);
// ROM data bytes: the countdown, `payload`, and the XOR check byte.
std::vector<uint8_t> RomDataBytes(bool first_copy, const std::vector<uint8_t>& payload);
// XOR of all bytes.
uint8_t XorOf(const std::vector<uint8_t>& bytes);
