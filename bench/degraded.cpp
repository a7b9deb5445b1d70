// bench/degraded: how well rlmgrab reads worn tapes with and without /robust. Renders C64 tapes
// (ROM program, Standard Turbo Tape, 180 loader) from the tests' tape encoder in three
// waveforms, degrades them, decodes each with rlmgrab and prints one table per front end:
// Y every block right, p some, - none (rom/stt/180 in each cell).
// Usage: build/bin/degraded [--seed N] (runs the rlmgrab of the same build; N seeds the white
// noise, 17 by default, so that other draws of the same noise can be tried).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/c64_tape_encoder.h"
#include "support/run_program.h"
#include "support/signal_degrade.h"
#include "support/tape_render.h"
#include "support/voc_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Payload(int n, int seed) {
  Bytes b;
  for (int i = 0; i < n - 1; ++i) b.push_back(static_cast<uint8_t>(seed + i * 13));
  b.push_back(XorOf(b));
  return b;
}

Bytes Le16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A tape, the rlmgrab switches that select its loader, and the records whose bytes (from
// `skip` on) must come back in the image.
struct Tape {
  std::string name;
  C64Tape tape;
  std::vector<std::string> switches;
  std::vector<Bytes> records;
  size_t skip = 0;
};

std::vector<Tape> Tapes() {
  std::vector<Tape> tapes;
  {
    Tape t{"rom", {}, {}, {}, 9};
    const Bytes payload = Payload(64, 7);
    const Bytes head = RomHeaderBytes(true, 1, 0x0801, 0x0840, "WORN TAPE");
    const Bytes data = RomDataBytes(true, payload);
    t.tape.Gap(200000);
    t.tape.RomCopy(head, 300, 0).Gap(200000);
    t.tape.RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x0840, "WORN TAPE"), 100, 40).Gap(300000);
    t.tape.RomCopy(data, 300, 0).Gap(200000);
    t.tape.RomCopy(RomDataBytes(false, payload), 100, 40).Gap(400000);
    t.records = {head, data};
    tapes.push_back(t);
  }
  {
    Tape t{"stt", {}, {"/rom", "0", "/stt"}, {}, 1};
    Bytes head = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x01, 0x01, 0x08, 0x40, 0x08, 0x00};
    for (char ch : std::string("TURBO WORN      ")) head.push_back(static_cast<uint8_t>(ch));
    head.push_back(0x00);
    const Bytes data = Cat({{0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x00}, Payload(64, 3)});
    t.tape.Gap(700000);
    t.tape.TurboBlock(TurboFormat{}, 0x02, 100, head).Gap(700000);
    t.tape.TurboBlock(TurboFormat{}, 0x02, 100, data).Gap(700000);
    t.records = {head, data};
    tapes.push_back(t);
  }
  {
    Tape t{"180", {}, {"/rom", "0", "/180"}, {}, 1};
    const TurboFormat fast{1022, 1846, true};
    const Bytes a = Cat({{0x5A}, Le16(0x1000), Le16(0x103F), Payload(64, 5)});
    const Bytes b = Cat({{0x5A}, Le16(0x2000), Le16(0x203F), Payload(64, 9)});
    t.tape.Gap(700000).TurboBlock(fast, 0x40, 30, a).Gap(0.75 * 3500000);
    t.tape.TurboBlock(fast, 0x40, 30, b).Gap(3500000);
    t.records = {a, b};
    tapes.push_back(t);
  }
  return tapes;
}

struct Degradation {
  std::string name;
  int rate;  // the sampling's rate
  std::function<Signal(const Signal&)> apply;
};

std::vector<Degradation> Degradations(uint32_t seed) {
  auto noise = [seed](double db) { return [db, seed](const Signal& x) { return AddNoise(x, db, seed); }; };
  auto offset = [](double o) { return [o](const Signal& x) { return AddOffset(x, o); }; };
  return {
      {"clean", 44100, [](const Signal& x) { return x; }},
      {"white noise 20 dB SNR", 44100, noise(20)},
      {"white noise 15 dB", 44100, noise(15)},
      {"white noise 10 dB", 44100, noise(10)},
      {"white noise 6 dB", 44100, noise(6)},
      {"DC offset +10 %", 44100, offset(0.2)},
      {"DC offset -10 %", 44100, offset(-0.2)},
      {"DC offset +25 %", 44100, offset(0.5)},
      {"DC offset -25 %", 44100, offset(-0.5)},
      {"polarity inverted (no /u)", 44100, [](const Signal& x) { return Invert(x); }},
      {"sampled at 11025 Hz", 11025, [](const Signal& x) { return Resample(x, 44100, 11025); }},
      {"speed +5 %", 44100, [](const Signal& x) { return ChangeSpeed(x, 1.05); }},
      {"speed -5 %", 44100, [](const Signal& x) { return ChangeSpeed(x, 0.95); }},
      {"low-pass 2 kHz", 44100, [](const Signal& x) { return LowPass(x, 2000, 44100); }},
  };
}

// 'Y' when every record comes back in the image, 'p' for some, '-' for none.
char Grade(const std::string& image, const Tape& t) {
  size_t found = 0;
  for (const Bytes& r : t.records) {
    const std::string want(r.begin() + static_cast<long>(t.skip), r.end());
    if (image.find(want) != std::string::npos) ++found;
  }
  return found == t.records.size() ? 'Y' : found > 0 ? 'p' : '-';
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t seed = 17;
  if (argc == 3 && std::string(argv[1]) == "--seed") {
    seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: degraded [--seed N]\n");
    return 1;
  }
  const std::vector<Tape> tapes = Tapes();
  const std::vector<Degradation> degradations = Degradations(seed);
  const Waveform forms[] = {Waveform::kSquare, Waveform::kAcCoupled, Waveform::kHalfSine};
  TempDir dir;
  for (bool robust : {false, true}) {
    std::printf("\nrlmgrab%s (rom/stt/180)\n\n", robust ? " /robust" : "");
    std::printf("| degradation | square | AC-coupled | half-sine |\n|---|---|---|---|\n");
    for (const Degradation& d : degradations) {
      std::string row = "| " + d.name + " |";
      for (Waveform form : forms) {
        std::string cell;
        for (const Tape& t : tapes) {
          const Signal x = d.apply(RenderWaves(WavesOf(t.tape), 44100, form));
          WriteFileBytes(dir.File("t.voc"), VocBuilder().Sound9(d.rate, ToBytes(x)).Terminator().Bytes());
          std::vector<std::string> args = t.switches;
          if (robust) args.push_back("/robust");
          args.insert(args.end(), {"/y", "t.voc", "t.rlm"});
          RunProgram("rlmgrab", args, "", dir.path(), {"LC_ALL=C"}, 60);
          cell += FileExists(dir.File("t.rlm")) ? Grade(ReadFileBytes(dir.File("t.rlm")), t) : '-';
          std::remove(dir.File("t.rlm").c_str());
        }
        row += " " + cell + " |";
      }
      std::printf("%s\n", row.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
