// Every program as a process against files it must not replace without /y: an output name made
// from the input's that exists, a named file of other content, the card's sound file named
// like the input or of other content, a sound file that cannot be written; and the runs that
// finish but know their output incomplete (exit status 2). Each row checks the status, the
// message, the files that must stay as they were, the ones that must be replaced whole, and
// that no other file is left in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "support/c64_tape_encoder.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

constexpr unsigned kTimeLimit = 60;

// A PCM WAV file of `channels` channels of `bits` bits.
std::string Wav(int channels, int bits, const std::string& data) {
  const int block = channels * bits / 8;
  const std::string fmt = Le2(1) + Le2(channels) + Le4(22050) + Le4(22050 * block) + Le2(block) + Le2(bits);
  const std::string body = "WAVEfmt " + Le4(16) + fmt + "data" + Le4(data.size()) + data;
  return "RIFF" + Le4(body.size()) + body;
}

// A recording the players never write, and one of each kind the suite writes.
const std::string kRecording = Wav(2, 16, std::string(400, '\x11'));
const std::string kOurWav = Wav(1, 8, std::string(100, '\x80'));
const std::string kOurVoc = VocBuilder().Terminator().Bytes();
const std::string kOurTap = TapFileBytes({0x30, 0x30, 0x30});
const std::string kOurRlm = RlmImageBuilder().Pause(1).str();

// Signatures of what the programs write.
const std::string kVocSig = "Creative Voice File";
const std::string kWavSig = "RIFF";
const std::string kTapSig = "C64-TAPE-RAW";
const std::string kRlmSig = "Rilmar!";

// Inputs: an image with a pause, the same with a last block that runs past the end, a tape
// with one ROM block (good or with a wrong check bit) as TAP pulses and as a VOC sampling.
const std::string kImage = RlmImageBuilder().Pause(10).str();
const std::string kCutImage = RlmImageBuilder().Pause(10).Raw("\x10\x00\x00\xFF\x00").str();

C64Tape RomTape(RomFaults faults = {}) {
  C64Tape t;
  t.Gap(100000).RomCopy(RomDataBytes(true, {1, 2, 3}), 100, 20, faults).Gap(400000);
  return t;
}
const std::string kTape = RomTape().ToTapFile();
const std::string kBadTape = RomTape(RomFaults{1}).ToTapFile();
const std::string kSampling = RomTape().ToVocFile(22050);

struct Row {
  std::string what;
  std::string program;
  std::vector<std::string> args;            // file names relative to the run's folder
  std::map<std::string, std::string> files;  // the folder's files before the run
  std::string audio;                         // RLMAUDIO ("null" when empty)
  int status;
  std::string error;  // the "-- Error: " text expected; empty: none
  std::vector<std::string> unchanged;           // files that must hold what they held
  std::map<std::string, std::string> replaced;  // files that must now start with the signature
};

std::string Derived(const std::string& name) {
  return "Output file " + name + " exists: name the output or give /y to replace it";
}
std::string Foreign(const std::string& name, const std::string& kind) {
  return "Output file " + name + " is not " + kind + ": give /y to replace it";
}
const std::string kSound = "a VOC or 8-bit mono WAV file";

std::vector<Row> Rows() {
  return {
      // Derived names that exist, of any content, are refused; /y replaces them.
      {"rlmflat derived", "rlmflat", {"e.rlm"}, {{"e.rlm", kImage}, {"e.tap", kOurTap}}, "", 1,
       Derived("e.tap"), {"e.rlm", "e.tap"}, {}},
      {"rlmflat derived /y", "rlmflat", {"/y", "e.rlm"}, {{"e.rlm", kImage}, {"e.tap", "old"}}, "", 0,
       "", {"e.rlm"}, {{"e.tap", kTapSig}}},
      {"rlmgrab derived (the original image)", "rlmgrab", {"e.tap"}, {{"e.tap", kTape}, {"e.rlm", kOurRlm}},
       "", 1, Derived("e.rlm"), {"e.tap", "e.rlm"}, {}},
      {"rlmgrab derived /y", "rlmgrab", {"e.tap", "/y"}, {{"e.tap", kTape}, {"e.rlm", kOurRlm}}, "", 0, "",
       {"e.tap"}, {{"e.rlm", kRlmSig}}},
      {"pulsein derived", "pulsein", {"s.voc"}, {{"s.voc", kSampling}, {"s.TAP", "x"}}, "", 1,
       Derived("s.TAP"), {"s.voc", "s.TAP"}, {}},
      {"pulsein derived /y", "pulsein", {"/y", "s.voc"}, {{"s.voc", kSampling}, {"s.TAP", "x"}}, "", 0, "",
       {"s.voc"}, {{"s.TAP", kTapSig}}},
      {"pulseout derived (a recording)", "pulseout", {"/wav", "ZOOM.TAP"},
       {{"ZOOM.TAP", kTape}, {"ZOOM.WAV", kRecording}}, "", 1, Derived("ZOOM.WAV"), {"ZOOM.TAP", "ZOOM.WAV"}, {}},
      {"rlmdeck derived", "rlmdeck", {"/voc", "d.rlm"}, {{"d.rlm", kImage}, {"d.VOC", kOurVoc}}, "", 1,
       Derived("d.VOC"), {"d.rlm", "d.VOC"}, {}},
      {"rlmdeck derived directory", "rlmdeck", {"/voc", "d.rlm"}, {{"d.rlm", kImage}}, "", 1,
       Derived("d.VOC"), {"d.rlm"}, {}},  // d.VOC is made a folder below
      // A named recording is refused; /y replaces it.
      {"pulseout named recording", "pulseout", {"/wav", "p.tap", "rec.wav"},
       {{"p.tap", kTape}, {"rec.wav", kRecording}}, "", 1, Foreign("rec.wav", kSound), {"p.tap", "rec.wav"}, {}},
      {"pulseout named recording /y", "pulseout", {"/wav", "/y", "p.tap", "rec.wav"},
       {{"p.tap", kTape}, {"rec.wav", kRecording}}, "", 0, "", {"p.tap"}, {{"rec.wav", kWavSig}}},
      {"rlmdeck named recording", "rlmdeck", {"/wav", "d.rlm", "rec.wav"}, {{"d.rlm", kImage}, {"rec.wav", kRecording}},
       "", 1, Foreign("rec.wav", kSound), {"d.rlm", "rec.wav"}, {}},
      {"rlmdeck named recording /y", "rlmdeck", {"/wav", "d.rlm", "rec.wav", "/y"},
       {{"d.rlm", kImage}, {"rec.wav", kRecording}}, "", 0, "", {"d.rlm"}, {{"rec.wav", kWavSig}}},
      // Other content of the suite's own formats, where the program does not write them.
      {"pulseout named TAP", "pulseout", {"p.tap", "o.voc"}, {{"p.tap", kTape}, {"o.voc", kOurTap}}, "", 1,
       Foreign("o.voc", kSound), {"p.tap", "o.voc"}, {}},
      {"rlmflat named RLM", "rlmflat", {"e.rlm", "o.tap"}, {{"e.rlm", kImage}, {"o.tap", kOurRlm}}, "", 1,
       Foreign("o.tap", "a C64 TAP file"), {"e.rlm", "o.tap"}, {}},
      {"rlmgrab named second recording", "rlmgrab", {"a.voc", "b.wav"}, {{"a.voc", kSampling}, {"b.wav", kRecording}},
       "", 1, Foreign("b.wav", "an RLM image"), {"a.voc", "b.wav"}, {}},
      // Reruns with the output named replace what the program wrote before, and empty files.
      {"rerun VOC", "pulseout", {"p.tap", "o.voc"}, {{"p.tap", kTape}, {"o.voc", kOurVoc}}, "", 0, "", {"p.tap"},
       {{"o.voc", kVocSig}}},
      {"rerun WAV", "rlmdeck", {"/wav", "d.rlm", "o.wav"}, {{"d.rlm", kImage}, {"o.wav", kOurWav}}, "", 0, "",
       {"d.rlm"}, {{"o.wav", kWavSig}}},
      {"rerun TAP", "pulsein", {"s.voc", "o.tap"}, {{"s.voc", kSampling}, {"o.tap", kOurTap}}, "", 0, "", {"s.voc"},
       {{"o.tap", kTapSig}}},
      {"rerun RLM", "rlmgrab", {"e.tap", "o.rlm"}, {{"e.tap", kTape}, {"o.rlm", kOurRlm}}, "", 0, "", {"e.tap"},
       {{"o.rlm", kRlmSig}}},
      {"empty file", "rlmflat", {"e.rlm", "o.tap"}, {{"e.rlm", kImage}, {"o.tap", ""}}, "", 0, "", {"e.rlm"},
       {{"o.tap", kTapSig}}},
      // The card's sound file.
      {"sink is the input", "rlmdeck", {"d.rlm"}, {{"d.rlm", kImage}}, "file:d.rlm", 1,
       "Output file d.rlm is the input file!", {"d.rlm"}, {}},
      {"sink is the input (pulseout)", "pulseout", {"/play", "p.tap"}, {{"p.tap", kTape}}, "file:p.tap", 1,
       "Output file p.tap is the input file!", {"p.tap"}, {}},
      {"sink is a recording", "pulseout", {"/play", "p.tap"}, {{"p.tap", kTape}, {"c.wav", kRecording}},
       "file:c.wav", 1, Foreign("c.wav", kSound), {"p.tap", "c.wav"}, {}},
      {"sink is a recording /y", "pulseout", {"/play", "/y", "p.tap"}, {{"p.tap", kTape}, {"c.wav", kRecording}},
       "file:c.wav", 0, "", {"p.tap"}, {{"c.wav", kWavSig}}},
      {"sink rerun", "rlmdeck", {"d.rlm"}, {{"d.rlm", kImage}, {"c.wav", kOurWav}}, "file:c.wav", 0, "", {"d.rlm"},
       {{"c.wav", kWavSig}}},
      {"sink and a missing input", "rlmdeck", {"none.rlm"}, {{"c.wav", kOurWav}}, "file:c.wav", 1,
       "File not found", {"c.wav"}, {}},
      {"sink and a bad frequency", "rlmdeck", {"/freq", "3", "d.rlm"}, {{"d.rlm", kImage}, {"c.wav", kOurWav}},
       "file:c.wav", 1, "The SoundBlaster cannot play at 3 Hz (its rates run from 3892 to 1000000 Hz)!",
       {"d.rlm", "c.wav"}, {}},
      {"sink on a full disk", "pulseout", {"/play", "p.tap"}, {{"p.tap", kTape}}, "file:/dev/full", 1,
       "Could not write file /dev/full !", {"p.tap"}, {}},
      // Finished, but known incomplete.
      {"rlmgrab bad checksum", "rlmgrab", {"b.tap", "o.rlm"}, {{"b.tap", kBadTape}}, "", 2, "", {"b.tap"},
       {{"o.rlm", kRlmSig}}},
      {"rlmgrab good checksum", "rlmgrab", {"e.tap", "o.rlm"}, {{"e.tap", kTape}}, "", 0, "", {"e.tap"},
       {{"o.rlm", kRlmSig}}},
      {"rlmdeck cut last block", "rlmdeck", {"/voc", "c.rlm", "o.voc"}, {{"c.rlm", kCutImage}}, "", 2, "",
       {"c.rlm"}, {{"o.voc", kVocSig}}},
      {"rlmflat cut last block", "rlmflat", {"c.rlm", "o.tap"}, {{"c.rlm", kCutImage}}, "", 2, "", {"c.rlm"},
       {{"o.tap", kTapSig}}},
  };
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(Overwrite, RefusedReplacedAndIncompleteOutputs) {
  for (const Row& row : Rows()) {
    if (!FileExists(BinaryPath(row.program))) GTEST_SKIP() << row.program << " is not built yet";
    TempDir dir;
    for (const auto& [name, bytes] : row.files) WriteFileBytes(dir.File(name), bytes);
    if (row.what == "rlmdeck derived directory") std::filesystem::create_directory(dir.File("d.VOC"));
    const std::set<std::string> before = Entries(dir.path());
    const std::vector<std::string> env = {"BLASTER=A220 I5 D1",
                                          "RLMAUDIO=" + (row.audio.empty() ? "null" : row.audio)};
    const ProgramResult r = RunProgram(row.program, row.args, "", dir.path(), env, kTimeLimit);
    EXPECT_EQ(r.status, row.status) << row.what << "\n" << r.output;
    if (row.error.empty())
      EXPECT_EQ(r.output.find("\n-- Error: "), std::string::npos) << row.what << "\n" << r.output;
    else
      EXPECT_NE(r.output.find("\n-- Error: " + row.error + "\n"), std::string::npos) << row.what << "\n" << r.output;
    for (const std::string& name : row.unchanged)
      EXPECT_EQ(ReadFileBytes(dir.File(name)), row.files.at(name)) << row.what << ": " << name << " changed";
    std::set<std::string> expected = before;
    for (const auto& [name, sig] : row.replaced) {
      const std::string now = ReadFileBytes(dir.File(name));
      EXPECT_EQ(now.substr(0, sig.size()), sig) << row.what << ": " << name << " not replaced whole";
      if (row.files.count(name)) {
        EXPECT_NE(now, row.files.at(name)) << row.what << ": " << name;
      }
      expected.insert(name);
    }
    EXPECT_EQ(Entries(dir.path()), expected) << row.what << ": files left behind or missing";
  }
}

}  // namespace

namespace {

// A key ends the playback at once; the card's sound file keeps what was played, with the sizes
// in its header filled in.
TEST(Overwrite, SoundFileIsCompleteAfterAKey) {
  TempDir dir;
  WriteFileBytes(dir.File("p.tap"), kTape);
  const ProgramResult r = RunProgram("pulseout", {"/play", "p.tap"}, "x", dir.path(),
                                     {"BLASTER=A220 I5 D1", "RLMAUDIO=file:c.wav"}, kTimeLimit);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\n-- Error: Key pressed!\n"), std::string::npos) << r.output;
  const std::string wav = ReadFileBytes(dir.File("c.wav"));
  ASSERT_GE(wav.size(), 44u);
  auto le4 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(wav[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 3])) << 24;
  };
  EXPECT_EQ(le4(4), wav.size() - 8);
  EXPECT_EQ(le4(40), wav.size() - 44);
  EXPECT_EQ(le4(24), 45454u);  // the card's rate for 44100 Hz
}

}  // namespace
