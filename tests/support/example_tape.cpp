#include "support/example_tape.h"

#include "support/rlm_image_builder.h"

namespace {

std::string Name16(const std::string& name) {
  std::string n = name;
  n.resize(16, ' ');
  return n;
}

// A C64 ROM loader block's data: the countdown (0x89.. for a first copy, 0x09.. for the
// repeat), the payload and its XOR checksum.
std::string RomLoaderData(bool repeat, const std::string& payload) {
  std::string d;
  for (int i = 0; i < 9; ++i) d += static_cast<char>((repeat ? 0x09 : 0x89) - i);
  uint8_t x = 0;
  for (char c : payload) x ^= static_cast<uint8_t>(c);
  return d + payload + Le1(x);
}

// A small BASIC-like program body.
std::string ProgramBytes(int n, int seed) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((i * 37 + seed) & 0xFF);
  return s;
}

}  // namespace

std::string ExampleTape() {
  RlmImageBuilder b(1, 13);
  b.ArchiveInfo({{0, "Rilmar Example Tape"},
                 {1, "Rilmar Utilities"},
                 {3, "2026"},
                 {9, "Made by the suite's own test helpers\rfor the demo."}});
  b.HardwareInfo({{0, 1, 1}, {0, 28, 0}});
  b.Description("ZX Spectrum side");

  // ZX Spectrum: a program header and its data block.
  const std::string program = ProgramBytes(120, 5);
  b.Standard(1000, ZxHeaderData(0, "EXAMPLE", static_cast<uint16_t>(program.size()), 10,
                                static_cast<uint16_t>(program.size())));
  b.Standard(2000, WithFlagAndChecksum(0xFF, program));
  b.Pause(1500);
  b.Message(2, "Now the C64 side of the tape.");

  // The second tape: C64 ROM loader header and program, each with its repeat.
  b.Block(0x5A, std::string(9, '\0'));
  b.Description("C64 side");
  const std::string basic = ProgramBytes(160, 9);
  std::string header = Le1(1) + Le2(0x0801) + Le2(0x0801 + static_cast<uint32_t>(basic.size())) +
                       Name16("ROM EXAMPLE");
  header.resize(192, ' ');
  C64RomParams rom;
  rom.pilotlen = 0x1A00;
  rom.trailinglen = 78;
  b.C64Rom(rom, RomLoaderData(false, header));
  rom.pilotlen = 0x4F;
  rom.pause = 300;
  b.C64Rom(rom, RomLoaderData(true, header));
  rom.pilotlen = 0x1A00;
  rom.pause = 0;
  b.C64Rom(rom, RomLoaderData(false, basic));
  rom.pilotlen = 0x4F;
  rom.pause = 1000;
  b.C64Rom(rom, RomLoaderData(true, basic));

  // A Standard Turbo Tape file: header (countdown, a non-zero type, addresses, name) and data.
  C64TurboParams turbo;
  std::string turbo_header = ByteString({9, 8, 7, 6, 5, 4, 3, 2, 1, 1}) + Le2(0x1000) +
                             Le2(0x103F) + Le1(0) + Name16("TURBO EXAMPLE") + Le1(0);
  turbo.pause = 100;
  b.C64Turbo(turbo, turbo_header);
  turbo.pause = 1000;
  // Its data: 63 program bytes and their XOR, the check byte the loader compares.
  std::string turbo_data = ProgramBytes(63, 3);
  char check = 0;
  for (char c : turbo_data) check = static_cast<char>(check ^ c);
  b.C64Turbo(turbo, ByteString({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) + turbo_data + check);
  return b.str();
}

std::string ExampleTapePath() { return std::string(RLM_SOURCE_DIR) + "/examples/example.rlm"; }
