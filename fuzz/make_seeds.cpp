// Writes the seed corpus of every fuzz harness, made by the tests' own builders:
// make_seeds DIR creates DIR/<harness>/<seed> files (DIR/voc_reader, DIR/tap_reader, ...).
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/c64_tape_encoder.h"
#include "support/example_tape.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

// Set by main before any seed function runs; they all build their paths from it.
std::string root;

void Seed(const std::string& harness, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(root + "/" + harness);
  WriteFileBytes(root + "/" + harness + "/" + name, bytes);
}

// A C64-like square wave: `waves` waves of `half` samples low then high.
std::vector<uint8_t> Square(int waves, int half) {
  // The result has 2 * waves * half samples, so Square(40, 6) gives 480.
  std::vector<uint8_t> s;
  for (int i = 0; i < waves; ++i) {
    s.insert(s.end(), half, 0x20);
    s.insert(s.end(), half, 0xE0);
  }
  return s;
}

void VocSeeds() {
  const std::vector<uint8_t> wave = Square(40, 6);
  Seed("voc_reader", "sound1", VocBuilder().Sound1(VocTimeConstant(44100), wave).Terminator().Bytes());
  Seed("voc_reader", "sound9", VocBuilder().Sound9(96000, wave).Sound2(wave).Terminator().Bytes());
  // No Terminator is added here, so a reader has to stop at the end of the file.
  Seed("voc_reader", "mixed",
       VocBuilder().Block(5, "text\0", 5).Silence(100, 200).Sound1(156, wave).Block(8, "abcd")
           .Sound2(wave).Bytes());
  // The length given, 0xFFFFFF, is far more than the few bytes of data that follow.
  Seed("voc_reader", "lying", VocBuilder().Block(1, "\x9c\0abc", 0xFFFFFF).Bytes());
}

void TapSeeds() {
  std::vector<uint8_t> pulses;
  for (int i = 0; i < 200; ++i) pulses.push_back(0x30);
  for (int i = 0; i < 64; ++i) pulses.push_back(i & 1 ? 0x42 : 0x56);
  // A version 1 TAP reader takes the three bytes after a 0 as a length, low byte first, so 0, 10,
  // 20, 30 is 0x302010 cycles. The final 0 has no bytes after it, which tries the end of the
  // input.
  pulses.insert(pulses.end(), {0, 0x10, 0x20, 0x30, 0});
  Seed("tap_reader", "pulses", TapFileBytes(pulses));
  Seed("tap_reader", "empty", TapFileBytes({}));
}

void SoundSeeds() {
  struct Kind {
    const char* name;
    int format;
    int channels;
  };
  const Kind kinds[] = {{"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
                        {"s16_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
                        {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
                        {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
                        {"s24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1}};
  // libsndfile writes these files itself, bypassing Seed, and sf_open does not create directories.
  std::filesystem::create_directories(root + "/sound_file");
  for (const Kind& k : kinds) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = k.channels;
    info.format = k.format;
    std::string path = root + "/sound_file/" + k.name;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A libsndfile built without a codec such as FLAC refuses that format; the other seeds are
    // still written.
    if (!f) continue;
    std::vector<short> frames;
    // The loop counts single samples, not frames, so the stereo file gets 800 values for 400
    // frames. The level changes every 10 values, which is 10 frames in mono but 5 in stereo.
    for (int i = 0; i < 400 * k.channels; ++i) frames.push_back(static_cast<short>((i % 20 < 10 ? -1 : 1) * 12000));
    // sf_write_short takes a count of items over all channels, which is what frames.size() holds.
    sf_write_short(f, frames.data(), static_cast<sf_count_t>(frames.size()));
    sf_close(f);
  }
}

// rlmgrab_decode: selector byte, extra byte, then TAP pulses or samples (see the harness).
void GrabSeeds() {
  C64Tape rom;
  rom.Gap(100000).RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0810, "SEED"), 120, 0).Gap(300000);
  rom.RomCopy(RomDataBytes(true, {1, 2, 3, 4, 5, 6, 7, 8}), 120, 30).Gap(700000);
  auto seed = [](const std::string& name, uint8_t select, uint8_t extra, const std::vector<uint8_t>& stream) {
    // Braces make a string of exactly two characters, even when one of them is zero. The harness
    // reads these two before the stream.
    std::string bytes{static_cast<char>(select), static_cast<char>(extra)};
    bytes.append(stream.begin(), stream.end());
    Seed("rlmgrab_decode", name, bytes);
  };
  // In these seeds bit 0x10 of the selector is set for pulse streams and clear for samples.
  seed("rom_tap", 0x10, 0, rom.ToTapPulses());
  seed("rom_voc", 0x00, 0, rom.ToSamples(22050));
  std::vector<uint8_t> block = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0x01, 0x01, 0x08, 0x10, 0x08, 'S', 'E', 'E', 'D'};
  // The cast keeps the low 8 bits: i = 20 gives 260, stored as 4.
  for (int i = 0; i < 32; ++i) block.push_back(static_cast<uint8_t>(i * 13));
  C64Tape turbo;
  turbo.Gap(100000).TurboBlock(TurboFormat{}, 2, 256, block).Gap(700000);
  // The same recording goes to each loader number from 1 to 15, held in the low four bits: loader
  // 10 gives selector 0x3A. Only loader 1 also gets a sampled version.
  for (int loader = 1; loader < 16; ++loader) {
    seed("turbo_tap_" + std::to_string(loader), static_cast<uint8_t>(0x30 | loader), 0, turbo.ToTapPulses());
    if (loader == 1) seed("turbo_voc", 0x21, 0x40, turbo.ToSamples(44100));
  }
}

// pulsein_scan: selector byte, threshold byte, then the samples (see the harness).
void PulseinSeeds() {
  C64Tape rom;
  rom.Gap(100000).RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0810, "SEED"), 120, 0).Gap(300000);
  const std::vector<uint8_t> samples = rom.ToSamples(44100);
  for (uint8_t select : {0x00, 0x0D, 0x16, 0x3B, 0x5F}) {
    std::string bytes{static_cast<char>(select), static_cast<char>(0x80)};
    bytes.append(samples.begin(), samples.end());
    // to_string sees the selector as an int, so the names are decimal: 0x0D becomes rom_13.
    Seed("pulsein_scan", "rom_" + std::to_string(select), bytes);
  }
  std::string fast{static_cast<char>(0x04), static_cast<char>(0x7F)};
  // Twenty waves of each width follow one another, so the pulse length jumps between 1 and 200
  // samples in mid-stream. The levels 0x20 and 0xE0 lie on either side of the 0x7F threshold, so
  // even one-sample halves cross it.
  for (uint8_t half : {1, 2, 1, 3, 200, 1, 64, 2}) {
    const std::vector<uint8_t> wave = Square(20, half);
    fast.append(wave.begin(), wave.end());
  }
  Seed("pulsein_scan", "halves", fast);
}

// rlmdeck_image: mode byte, then the image.
void DeckSeeds() {
  // Short pilots and lead-ins keep the seeds small.
  C64RomParams rom;
  rom.pilotlen = 200;
  rom.trailinglen = 10;
  C64TurboParams turbo;
  turbo.leadinlen = 32;
  RlmImageBuilder b;
  b.ArchiveInfo({{0, "Seed"}, {1, "Maker"}, {0xFF, "note"}})
      .HardwareInfo({{0, 1, 0}, {0, 0x0A, 1}})
      .Group("group")
      .Standard(100, ZxHeaderData(0, "SEED", 4))
      .Standard(100, WithFlagAndChecksum(0xFF, "\x01\x02\x03\x04"))
      .GroupEnd()
      .PureTone(2168, 100)
      .Pause(10)
      .C64Rom(rom, "\x89\x88\x87\x86\x85\x84\x83\x82\x81\x01\x02")
      .C64Turbo(turbo, "\x09\x08\x07\x06\x05")
      .Description("desc")
      .Message(1, "message")
      .CustomInfo("POKEs", "abc")
      .Unknown(0x18, "xyz");
  // Flow control: a loop, a call sequence, a jump, a selection, a stop.
  b.Block(0x24, std::string("\x02\x00", 2)).Pause(1).Block(0x25, "");
  // These payloads contain zero bytes, so the length is passed explicitly; a plain literal would
  // end at the first zero.
  b.Block(0x26, std::string("\x01\x00\x02\x00", 4)).Block(0x23, std::string("\x03\x00", 2));
  b.Pause(1).Block(0x27, "");
  // The "a" is added separately because it is a hex digit: written straight after \x01 it would
  // join the escape and give the single byte 0x1A.
  b.Block(0x28, std::string("\x05\x00\x01\x01\x00\x01", 6) + "a").Block(0x2A, std::string(4, '\0'));
  b.Block(0x20, std::string(2, '\0'));
  // Writes the same image eight times, with mode bytes 0 to 7 in front. The count form of the
  // string constructor keeps mode 0 as a real byte.
  for (uint8_t mode = 0; mode < 8; ++mode)
    Seed("rlmdeck_image", "image_" + std::to_string(mode), std::string(1, static_cast<char>(mode)) + b.str());
  Seed("rlmdeck_image", "example", std::string(1, '\0') + ExampleTape());
  // rlmflat_image: the image alone.
  Seed("rlmflat_image", "image", b.str());
  Seed("rlmflat_image", "example", ExampleTape());
  // An image of C64 blocks and pauses only, the same mix as the "c64" kind of LargeImage.
  RlmImageBuilder c64;
  c64.C64Rom(rom, "\x89\x88\x01").Pause(100).C64Turbo(turbo, "\x09\x08\x07").Pause(0);
  Seed("rlmflat_image", "c64", c64.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  root = argv[1];
  VocSeeds();
  TapSeeds();
  SoundSeeds();
  GrabSeeds();
  PulseinSeeds();
  DeckSeeds();
  return 0;
}
