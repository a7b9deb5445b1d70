// Every program against bad inputs, as a process: missing, unreadable and damaged files, every
// truncation of a valid file, lying length fields, bad command lines and outputs that cannot be
// written. Each run must end on its own within a time limit, exit 1 exactly when it prints
// "-- Error: " (0, or 2 for an output known to be incomplete, otherwise), never crash, and
// leave its input as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "shared/formats/sound_file.h"
#include "support/c64_tape_encoder.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

// Generous: the sanitizer build runs the same cases several times slower.
constexpr unsigned kTimeLimit = 60;

// A sanitizer report must not pass for the error status 1.
const std::vector<std::string> kEnv = {
    "BLASTER=A220 I5 D1", "RLMAUDIO=null", "ASAN_OPTIONS=exitcode=99:detect_leaks=1",
    "UBSAN_OPTIONS=exitcode=99:halt_on_error=1:print_stacktrace=1"};

struct NamedInput {
  std::string name;
  std::string bytes;
};

// One program (or one input kind of a program) and what the matrix feeds it.
struct ProgramRow {
  std::string program;
  std::string in_ext;   // extension of the input file
  std::string out_ext;  // extension of the output file
  std::string valid;    // a small valid input
  // Switches of each mode the damaged inputs go through; the first mode writes an output.
  // Playback modes play through the emulated card into the null sink (BLASTER, RLMAUDIO=null).
  std::vector<std::vector<std::string>> modes;
  std::vector<std::string> value_switches;  // switches that take the next word
  std::string wrong_magic;                  // the valid input with a damaged signature
  std::vector<NamedInput> damaged;          // lying fields and other damage
};

// Overwrites in place, so the size stays the same unless the new bytes reach past the end; `at`
// beyond the end throws std::out_of_range. Patch(valid, 16, Le4(0)) changes bytes 16 to 19 and
// nothing else.
std::string Patch(std::string s, size_t at, const std::string& bytes) {
  s.replace(at, bytes.size(), bytes);
  return s;
}

// --- Inputs -------------------------------------------------------------------------------

std::vector<uint8_t> Square(int waves, int half) {
  std::vector<uint8_t> s;
  for (int i = 0; i < waves; ++i) {
    s.insert(s.end(), half, 0x20);
    s.insert(s.end(), half, 0xE0);
  }
  return s;
}

std::string ValidVoc() {
  return VocBuilder().Sound1(VocTimeConstant(44100), Square(30, 4)).Terminator().Bytes();
}

std::vector<NamedInput> DamagedVocs() {
  const std::vector<uint8_t> wave = Square(20, 4);
  const std::string head = VocBuilder().Bytes();
  // Offset 20 of a VOC header holds the two-byte offset of the first block, so the last case sends
  // the reader to 65535, far past the end of this small file. The flat signal is well formed, but
  // its 300 equal samples never cross a threshold.
  return {
      {"header only", head},
      {"sound length 0xFFFFFF", VocBuilder().Block(1, "\x9c\0" + std::string(50, 'x'), 0xFFFFFF).Bytes()},
      {"sound length 0", VocBuilder().Block(1, "", 0).Sound2(wave).Bytes()},
      {"sound length 1", VocBuilder().Block(1, "\x9c", 1).Bytes()},
      {"type 9 rate 0", VocBuilder().Sound9(0, wave).Terminator().Bytes()},
      {"type 9 rate negative", VocBuilder().Sound9(-1, wave).Terminator().Bytes()},
      {"type 9 rate 1", VocBuilder().Sound9(1, wave).Terminator().Bytes()},
      {"type 9 length 5", VocBuilder().Block(9, "\x44\xac\0\0\x08", 5).Bytes()},
      {"time constant 0", VocBuilder().Sound1(0, wave).Bytes()},
      {"time constant 255", VocBuilder().Sound1(255, wave).Bytes()},
      {"no rate", VocBuilder().Sound2(wave).Terminator().Bytes()},
      {"silence 0xFFFF", VocBuilder().Silence(0xFFFF, 0).Sound1(156, wave).Bytes()},
      {"unknown block 0xFFFFFF", VocBuilder().Sound1(156, wave).Block(0x7F, "abc", 0xFFFFFF).Bytes()},
      {"flat signal", VocBuilder().Sound1(156, std::vector<uint8_t>(300, 0x80)).Bytes()},
      {"header offset huge", Patch(ValidVoc(), 20, "\xff\xff")},
  };
}

std::vector<uint8_t> ValidPulses() {
  // Makes 60 + 40 + 1 + 3 = 104 bytes. In a version 0 TAP the zero byte is a long pulse and the
  // three bytes after it are pulses of their own; in version 1 those three bytes are the zero's
  // length.
  std::vector<uint8_t> p(60, 0x30);
  for (int i = 0; i < 40; ++i) p.push_back(i % 3 ? 0x42 : 0x56);
  p.push_back(0);
  p.insert(p.end(), {0x30, 0x2F, 0x31});
  return p;
}

std::vector<NamedInput> DamagedTaps() {
  const std::string valid = TapFileBytes(ValidPulses());
  // Byte 12 of a TAP header is the version, bytes 16 to 19 the data length. As valid.size() counts
  // the 20 header bytes too, "length past the end" claims 124 bytes of pulses where 104 follow.
  return {
      {"header only", TapFileBytes({})},
      {"length 0", Patch(valid, 16, Le4(0))},
      {"length 4 GiB", Patch(valid, 16, Le4(0xFFFFFFFF))},
      {"length past the end", Patch(valid, 16, Le4(valid.size()))},
      {"version 1 cut zero", Patch(valid, 12, "\x01") + std::string("\0\x10", 2)},
      {"version 1 huge zero", Patch(valid, 12, "\x01") + std::string("\0\xff\xff\xff", 4)},
      {"all zero bytes", TapFileBytes(std::vector<uint8_t>(64, 0))},
      {"all short pulses", TapFileBytes(std::vector<uint8_t>(200, 1))},
  };
}

C64RomParams SmallRom() {
  C64RomParams p;
  p.pilotlen = 64;
  p.trailinglen = 8;
  p.pause = 10;
  return p;
}

C64TurboParams SmallTurbo() {
  C64TurboParams p;
  p.leadinlen = 16;
  p.trailinglen = 2;
  p.pause = 10;
  return p;
}

RlmImageBuilder ValidImageBuilder() {
  // The last block, of unknown kind 0x18, is part of what counts as valid:
  // ValidInputRunsInEveryMode wants status 0 for this image, so the programs have to get past a
  // block they do not know.
  RlmImageBuilder b;
  b.ArchiveInfo({{0, "Title"}, {1, "Maker"}})
      .HardwareInfo({{0, 1, 0}})
      .Group("side A")
      .Standard(10, WithFlagAndChecksum(0xFF, "\x01\x02\x03"))
      .GroupEnd()
      .PureTone(2168, 20)
      .Pause(5)
      .C64Rom(SmallRom(), "\x89\x88\x87\x86\x85")
      .C64Turbo(SmallTurbo(), "\x09\x08\x07")
      .Description("the end")
      .Unknown(0x18, "xyz");
  return b;
}

std::string ValidImage() { return ValidImageBuilder().str(); }

// An image of the valid image's blocks followed by `tail` (a block with damaged fields).
std::string ImageWith(const std::string& tail) { return ValidImage() + tail; }

// Builds an image of this one block and drops the 10-byte image header, so the id is at offset 0
// and the 4-byte length at offset 1, where DamagedImages patches it.
std::string RomBlock(const C64RomParams& p, const std::string& data) {
  return RlmImageBuilder().C64Rom(p, data).str().substr(10);
}
std::string TurboBlock(const C64TurboParams& p, const std::string& data) {
  return RlmImageBuilder().C64Turbo(p, data).str().substr(10);
}

std::vector<NamedInput> DamagedImages() {
  // Patch offsets are 1 for the id plus the offset from the length field. The data length here is
  // at 1 + 0x25 = 38 to 40, the last of the 1 + 4 + 36 = 41 bytes before the data; in the turbo
  // block it is at 1 + 0x13 = 20 to 22, just before the data at 23.
  const std::string rom = RomBlock(SmallRom(), "\x01\x02\x03");      // id, length, 36 fixed
  const std::string turbo = TurboBlock(SmallTurbo(), "\x01\x02\x03");  // id, length, 18 fixed
  C64RomParams odd_rom = SmallRom();
  odd_rom.usedbits = 0;
  odd_rom.xortype = 0x55;
  odd_rom.endian = 1;
  C64TurboParams odd_turbo = SmallTurbo();
  odd_turbo.usedbits = 200;
  odd_turbo.additional = 0xFF;
  // Filled by position, so a field added to or moved in C64RomParams shifts these values without a
  // compile error as long as the types fit. Only the ninth and sixteenth are not zero.
  const C64RomParams zero_rom{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 8, 0, 0};
  std::string many;
  for (int i = 0; i < 3000; ++i) many += Le1(0x20) + Le2(1);
  // A loop start with the count 0xFFFF and its end right behind it: 65535 passes with nothing
  // between, which still have to finish inside kTimeLimit.
  std::string loop_empty = Le1(0x24) + Le2(0xFFFF) + Le1(0x25);
  std::string select = Le1(0x28) + Le2(7) + Le1(2) + Le2(1) + Le1(1) + "a" + Le2(0xFFFF) + Le1(0);
  // In 32 signed bits 0xFFFFFFFF is -1 and 0x7FFFFFFF the largest value, so the 4 GiB and 2 GiB
  // lengths try sizes that turn negative and sums that overflow. In 16 signed bits the jumps
  // 0x8000 and 0x7FFF are -32768 and 32767. The text with percent signs has its true length, 12,
  // and causes trouble only where a program uses it as a printf format.
  return {
      {"revision 0.99", Patch(ValidImage(), 8, ByteString({0, 99}))},
      {"revision 9.99", Patch(ValidImage(), 8, ByteString({9, 99}))},
      {"revision 1.14", Patch(ValidImage(), 8, ByteString({1, 14}))},
      {"no blocks", RlmImageBuilder().str()},
      {"header cut", RlmImageBuilder().str().substr(0, 9)},
      {"0x10 length past the end", ImageWith(Le1(0x10) + Le2(0) + Le2(0xFFFF) + "abc")},
      {"0x10 length 0", ImageWith(Le1(0x10) + Le2(0) + Le2(0))},
      {"0x11 length 0xFFFFFF", ImageWith(Le1(0x11) + std::string(15, '\x10') + Le3(0xFFFFFF) + "ab")},
      {"0x11 pulses 0", ImageWith(Le1(0x11) + std::string(12, '\0') + Le1(0) + Le2(0) + Le3(2) + "ab")},
      {"0x13 count past the end", ImageWith(Le1(0x13) + Le1(255) + Le2(1000))},
      {"0x14 length 0 bits 9", ImageWith(Le1(0x14) + Le2(855) + Le2(1710) + Le1(9) + Le2(0) + Le3(0))},
      {"0x15 length 0xFFFFFF", ImageWith(Le1(0x15) + Le2(79) + Le2(0) + Le1(8) + Le3(0xFFFFFF) + "ab")},
      {"0x15 rate 0", ImageWith(Le1(0x15) + Le2(0) + Le2(0) + Le1(0) + Le3(2) + "ab")},
      {"0x16 length 4 GiB", ImageWith(Patch(rom, 1, Le4(0xFFFFFFFF)))},
      {"0x16 length 2 GiB", ImageWith(Patch(rom, 1, Le4(0x7FFFFFFF)))},
      {"0x16 length 0", ImageWith(Patch(rom, 1, Le4(0)))},
      {"0x16 datalen past the block", ImageWith(Patch(rom, 1 + 0x25, Le3(0xFFFFFF)))},
      {"0x16 datalen beyond the length", ImageWith(Patch(rom, 1 + 0x25, Le3(40))) + turbo},
      {"0x16 odd fields", ImageWith(RomBlock(odd_rom, "\xAA\x55"))},
      {"0x16 all zero", ImageWith(RomBlock(zero_rom, "\xAA"))},
      {"0x17 length 4 GiB", ImageWith(Patch(turbo, 1, Le4(0xFFFFFFFF)))},
      {"0x17 length 3", ImageWith(Patch(turbo, 1, Le4(3)))},
      {"0x17 datalen past the block", ImageWith(Patch(turbo, 1 + 0x13, Le3(0xFFFFFF)))},
      {"0x17 odd fields", ImageWith(TurboBlock(odd_turbo, "\xAA\x55"))},
      {"unknown length 4 GiB", ImageWith(Le1(0x19) + Le4(0xFFFFFFFF) + "ab")},
      {"group name past the end", ImageWith(Le1(0x21) + Le1(255) + "ab")},
      {"jump 0", ImageWith(Le1(0x23) + Le2(0))},
      {"jump before the first block", ImageWith(Le1(0x23) + Le2(0x8000))},
      {"jump far ahead", ImageWith(Le1(0x23) + Le2(0x7FFF))},
      {"loop of nothing 65535 times", ImageWith(loop_empty)},
      {"loop count 0", ImageWith(Le1(0x24) + Le2(0) + Le1(0x20) + Le2(1) + Le1(0x25))},
      {"loop end alone", ImageWith(Le1(0x25))},
      {"return alone", ImageWith(Le1(0x27))},
      {"call with 0 calls", ImageWith(Le1(0x26) + Le2(0) + Le1(0x27))},
      {"call of itself", ImageWith(Le1(0x26) + Le2(1) + Le2(0))},
      {"call before the first block", ImageWith(Le1(0x26) + Le2(1) + Le2(0x8000) + Le1(0x27))},
      {"call count past the end", ImageWith(Le1(0x26) + Le2(0xFFFF) + Le2(1))},
      {"select", ImageWith(select + Le1(0x20) + Le2(1))},
      {"select lying length", ImageWith(Le1(0x28) + Le2(2) + Le1(200) + Le2(1))},
      {"select count 0", ImageWith(Le1(0x28) + Le2(1) + Le1(0))},
      {"stop in 48k mode", ImageWith(Le1(0x2A) + Le4(0) + Le1(0x20) + Le2(1))},
      {"stop the tape", ImageWith(Le1(0x20) + Le2(0) + Le1(0x20) + Le2(1))},
      {"description past the end", ImageWith(Le1(0x30) + Le1(255) + "abc")},
      {"message past the end", ImageWith(Le1(0x31) + Le1(2) + Le1(255) + "abc")},
      {"archive info lying count", ImageWith(Le1(0x32) + Le2(5) + Le1(200) + Le1(0) + Le1(250) + "ab")},
      {"archive info past the end", ImageWith(Le1(0x32) + Le2(0xFFFF) + Le1(3))},
      {"hardware info count past the end", ImageWith(Le1(0x33) + Le1(255) + ByteString({0, 1, 0}))},
      {"hardware info odd values", ImageWith(Le1(0x33) + Le1(2) + ByteString({255, 255, 255, 0x10, 0xFF, 7}))},
      {"custom info length 4 GiB", ImageWith(Le1(0x35) + std::string(16, 'k') + Le4(0xFFFFFFFF) + "x")},
      {"snapshot length 0xFFFFFF", ImageWith(Le1(0x40) + Le1(0) + Le3(0xFFFFFF) + "x")},
      {"merge block cut", ImageWith(Le1(0x5A) + "XTape!")},
      {"3000 blocks", ValidImage() + many},
      {"text with percent signs", ImageWith(Le1(0x30) + Le1(12) + "%s%n%x%d%s%n")},
  };
}

// A short C64 cassette the ROM loader decodes: one data block's first copy.
C64Tape GrabTape() {
  C64Tape t;
  t.Gap(100000).RomCopy(RomDataBytes(true, {1, 2, 3}), 100, 20).Gap(400000);
  return t;
}

// A WAV file: RIFF header, a fmt chunk of (format, channels, rate, bits), the data chunk.
// `riff_len` and `data_len` default to the true sizes.
std::string Wav(int format, int channels, uint32_t rate, int bits, const std::string& data,
                int64_t data_len = -1, int64_t riff_len = -1) {
  // Bytes a frame, with the bits rounded up to whole bytes: one channel of 8 bits gives 1, 255
  // channels give 255, and 0 bits or 0 channels give 0. The byte rate below is an unsigned
  // product, so a huge rate can wrap it without undefined behaviour.
  const int block = channels * ((bits + 7) / 8);
  const std::string fmt = Le2(format) + Le2(channels) + Le4(rate) + Le4(rate * block) + Le2(block) + Le2(bits);
  // Only a negative length means the true one, so 0 stays usable as a lie, and 64 bits leave room
  // for 0xFFFFFFFF, which a 32-bit int would turn into -1.
  std::string body = "WAVEfmt " + Le4(16) + fmt + "data" +
                     Le4(static_cast<uint32_t>(data_len < 0 ? data.size() : data_len)) + data;
  return "RIFF" + Le4(static_cast<uint32_t>(riff_len < 0 ? body.size() : riff_len)) + body;
}

std::string GrabWav() {
  const std::vector<uint8_t> samples = GrabTape().ToSamples(22050);
  return Wav(1, 1, 22050, 8, std::string(samples.begin(), samples.end()));
}

std::vector<NamedInput> DamagedWavs() {
  // The samples are all 0x80, the middle of the unsigned 8-bit range. In the last case the cut at
  // 36 keeps the 12 bytes up to "WAVE" and the 24 of the fmt chunk, while the RIFF length still
  // counts the 8 bytes of the lost data header.
  const std::string data(400, '\x80');
  return {
      {"data length 4 GiB", Wav(1, 1, 22050, 8, data, 0xFFFFFFFF)},
      {"data length 0", Wav(1, 1, 22050, 8, data, 0)},
      {"riff length 0", Wav(1, 1, 22050, 8, data, -1, 0)},
      {"riff length 4 GiB", Wav(1, 1, 22050, 8, data, -1, 0xFFFFFFFF)},
      {"no channels", Wav(1, 0, 22050, 8, data)},
      {"255 channels", Wav(1, 255, 22050, 8, data)},
      {"rate 0", Wav(1, 1, 0, 8, data)},
      {"rate 4 GiB", Wav(1, 1, 0xFFFFFFFF, 8, data)},
      {"0 bits", Wav(1, 1, 22050, 0, data)},
      {"64-bit integers", Wav(1, 1, 22050, 64, data)},
      {"float of 8 bits", Wav(3, 1, 22050, 8, data)},
      {"unknown format", Wav(0x7777, 1, 22050, 16, data)},
      {"no data chunk", Wav(1, 1, 22050, 8, "").substr(0, 36)},
  };
}

std::string WrongMagicImage() { return Patch(ValidImage(), 0, "Rilmaz!"); }

// The keys are the parameter values of the suite: SetUp looks its row up with at(), which throws
// for a name that has none, and a row whose key is not listed there never runs.
std::map<std::string, ProgramRow> Rows() {
  std::map<std::string, ProgramRow> rows;
  // Values go by position, in the order of ProgramRow's fields. /voc has to stay the first mode,
  // since OutputsThatCannotBeWrittenAreErrors runs only the first one and needs it to write a
  // file.
  rows["rlmdeck"] = {"rlmdeck", "rlm", "voc", ValidImage(),
                     {{"/voc"}, {"/info"}, {"/one", "/x", "/p"}, {"/voc", "/128", "/freq", "8000"}, {}},
                     {"/freq", "/b", "/e"}, WrongMagicImage(), DamagedImages()};
  // {{}} is one mode without switches. A plain {} would mean no modes: the loops over them would
  // run nothing and pass, and row_.modes.front() would be undefined behaviour.
  rows["rlmflat"] = {"rlmflat", "rlm", "tap", ValidImage(), {{}}, {}, WrongMagicImage(),
                     DamagedImages()};
  rows["pulseout"] = {"pulseout", "tap", "voc", TapFileBytes(ValidPulses()),
                      {{}, {"/freq", "4000"}, {"/play"}}, {"/freq"},
                      Patch(TapFileBytes(ValidPulses()), 0, "C64-TAPE-RAX"), DamagedTaps()};
  // Thresholds 0 and 255 are the two ends of an 8-bit sample's range. The damaged signature is
  // wrong in its last letter only, so a reader that compares just a shorter prefix fails the test.
  rows["pulsein"] = {"pulsein", "voc", "tap", ValidVoc(),
                     {{}, {"/tresh", "0"}, {"/tresh", "255"}}, {"/tresh"},
                     Patch(ValidVoc(), 0, "Creative Voice Fila"), DamagedVocs()};
  const std::vector<std::vector<std::string>> grab_modes = {
      {}, {"/stt"}, {"/ocean", "1"}, {"/mast"}, {"/nova"}, {"/zoi"}, {"/rain", "/tresh", "200"}};
  const std::vector<std::string> grab_values = {"/tresh", "/pilot", "/zero", "/rom", "/ocean"};
  const std::string grab_tap = GrabTape().ToTapFile();
  const std::string grab_voc = GrabTape().ToVocFile(22050);
  rows["rlmgrab_tap"] = {"rlmgrab", "tap", "rlm", grab_tap, grab_modes, grab_values,
                         Patch(grab_tap, 0, "C64-TAPE-RAX"), DamagedTaps()};
  rows["rlmgrab_voc"] = {"rlmgrab", "voc", "rlm", grab_voc, grab_modes, grab_values,
                         Patch(grab_voc, 0, "Creative Voice Fila"), DamagedVocs()};
  // Samplings stored as WAV files, read through the sound-file input.
  const std::string grab_wav = GrabWav();
  rows["rlmgrab_wav"] = {"rlmgrab", "wav", "rlm", grab_wav, {{}, {"/stt"}}, grab_values,
                         Patch(grab_wav, 0, "RIFZ"), DamagedWavs()};
  rows["pulsein_wav"] = {"pulsein", "wav", "tap", grab_wav, {{}}, {"/tresh"},
                         Patch(grab_wav, 0, "RIFZ"), DamagedWavs()};
  return rows;
}

// --- Running ------------------------------------------------------------------------------

class BadInput : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    row_ = Rows().at(GetParam());
    // A skip here returns from SetUp and keeps GoogleTest from running the test body, so in_ and
    // out_ are never used unset.
    if (!FileExists(BinaryPath(row_.program))) GTEST_SKIP() << row_.program << " is not built yet";
    if (row_.in_ext == "wav" && !SoundFileSupport()) GTEST_SKIP() << "built without libsndfile";
    in_ = dir_.File("in." + row_.in_ext);
    out_ = dir_.File("out." + row_.out_ext);
  }

  // Runs the program and checks what every run must do. `what` names the case.
  ProgramResult Run(const std::vector<std::string>& args, const std::string& what) {
    ProgramResult r = RunProgram(row_.program, args, "", dir_.path(), kEnv, kTimeLimit);
    const size_t err = r.output.find("\n-- Error: ");
    // The last 300 characters; without the size test a shorter output would make the unsigned
    // difference wrap and substr throw.
    const std::string tail = r.output.substr(r.output.size() > 300 ? r.output.size() - 300 : 0);
    // EXPECT rather than ASSERT, as the fatal macros return without a value and do not compile in
    // a function that returns a result.
    EXPECT_FALSE(r.timed_out) << what << ": still running after " << kTimeLimit << " s";
    EXPECT_TRUE(r.status >= 0 && r.status <= 2) << what << ": status " << r.status << "\n" << tail;
    // Holds both ways: status 1 without a message fails, and so does a message with status 0 or 2.
    EXPECT_EQ(r.status == 1, err != std::string::npos) << what << ": status " << r.status << "\n" << tail;
    if (err != std::string::npos) {
      // The marker is 11 characters long, newline and trailing space included. At least two more
      // must follow, since a lone one could be just the line's end.
      const size_t text = err + 11;
      EXPECT_GT(r.output.size(), text + 1) << what << ": empty error message";
    }
    return r;
  }

  // Writes `bytes` as the input, runs `switches` on it into the output and checks that the
  // input is untouched.
  ProgramResult RunOn(const std::string& bytes, const std::vector<std::string>& switches,
                      const std::string& what) {
    WriteFileBytes(in_, bytes);
    std::vector<std::string> args = switches;
    args.push_back(in_);
    args.push_back(out_);
    ProgramResult r = Run(args, what);
    EXPECT_EQ(ReadFileBytes(in_), bytes) << what << ": the input was changed";
    // The next run starts without an output left by this one; remove just returns false when the
    // program wrote none.
    std::filesystem::remove(out_);
    return r;
  }

  // Each word gets a leading space, so the result can be put straight after a case name: "cut to
  // 12" becomes "cut to 12 /freq 4000".
  static std::string Describe(const std::vector<std::string>& mode) {
    std::string s;
    for (const auto& w : mode) s += " " + w;
    return s.empty() ? " (no switches)" : s;
  }

  // Run accepts success and error alike as long as status and message agree; this adds that the
  // error must have happened.
  void ExpectError(const ProgramResult& r, const std::string& what) {
    EXPECT_NE(r.output.find("\n-- Error: "), std::string::npos) << what << "\n" << r.output;
    EXPECT_EQ(r.status, 1) << what;
  }

  ProgramRow row_;
  TempDir dir_;
  std::string in_, out_;
};

TEST_P(BadInput, MissingDirectoryUnreadableAndEmptyInputsAreErrors) {
  std::vector<std::pair<std::string, std::string>> cases;
  cases.push_back({"missing file", dir_.File("missing." + row_.in_ext)});
  std::filesystem::create_directory(dir_.File("adir." + row_.in_ext));
  cases.push_back({"directory", dir_.File("adir." + row_.in_ext)});
  WriteFileBytes(dir_.File("empty." + row_.in_ext), "");
  cases.push_back({"empty file", dir_.File("empty." + row_.in_ext)});
  // Permissions do not stop root; a file whose reads fail does.
  const std::string unreadable = dir_.File("unreadable." + row_.in_ext);
  if (geteuid() == 0) {
    // /proc/self is resolved by whoever opens the link, so the program meets its own memory: the
    // open succeeds, but on Linux the read at offset 0 fails because nothing is mapped there.
    std::filesystem::create_symlink("/proc/self/mem", unreadable);
  } else {
    WriteFileBytes(unreadable, row_.valid);
    chmod(unreadable.c_str(), 0);
  }
  cases.push_back({"unreadable file", unreadable});
  for (const auto& [what, path] : cases) {
    for (const auto& mode : row_.modes) {
      std::vector<std::string> args = mode;
      args.push_back(path);
      args.push_back(out_);
      ExpectError(Run(args, what + Describe(mode)), what + Describe(mode));
    }
  }
}

TEST_P(BadInput, WrongSignatureIsAnError) {
  for (const auto& mode : row_.modes)
    ExpectError(RunOn(row_.wrong_magic, mode, "wrong signature"), "wrong signature" + Describe(mode));
}

// Every cut of a small input; of a larger one every cut in its first 128 bytes (the headers)
// and an even spread of cuts after them.
TEST_P(BadInput, EveryTruncationEndsCleanly) {
  const size_t size = row_.valid.size();
  std::vector<size_t> cuts;
  // An input of 1000 bytes steps by 1 + 1000 / 200 = 6 from 128 on, which gives 128 + 146 cuts,
  // the last at 998.
  for (size_t len = 0; len < size; len += (size <= 512 || len < 128) ? 1 : 1 + size / 200) cuts.push_back(len);
  // The larger steps can miss the cut that loses a single byte, so it is added by hand; for a
  // small input it runs twice. The valid input must not be empty, or size - 1 wraps.
  cuts.push_back(size - 1);
  for (const auto& mode : row_.modes) {
    for (size_t len : cuts) {
      // No particular status is asked for, since a cut may still leave a usable file; the checks
      // inside Run and RunOn decide.
      RunOn(row_.valid.substr(0, len), mode, "cut to " + std::to_string(len) + Describe(mode));
      // Stops at the first bad cut, because a program that hangs would cost kTimeLimit seconds for
      // each further one.
      if (HasFatalFailure() || testing::Test::HasFailure()) return;
    }
  }
}

TEST_P(BadInput, LyingFieldsEndCleanly) {
  for (const auto& mode : row_.modes) {
    for (const auto& input : row_.damaged) {
      RunOn(input.bytes, mode, input.name + Describe(mode));
      // Not only every prefix but every damaged case must also survive with its last byte cut.
      if (!input.bytes.empty())
        RunOn(input.bytes.substr(0, input.bytes.size() - 1), mode, input.name + " cut" + Describe(mode));
    }
  }
}

TEST_P(BadInput, InvalidSwitchesAndMissingValuesAreErrors) {
  WriteFileBytes(in_, row_.valid);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases = {{{"/q", in_}, "Invalid Option /q !"},
                             {{in_, "/Q"}, "Invalid Option /Q !"},
                             {{"/", in_}, "Invalid Option / !"}};
  // With nothing after it the switch has no value to take: {in_, "/tresh"} has to give "Invalid
  // Option /tresh !".
  for (const auto& sw : row_.value_switches) cases.push_back({{in_, sw}, "Invalid Option " + sw + " !"});
  for (const auto& c : cases) {
    std::string what;
    for (const auto& w : c.args) what += " " + w;
    ProgramResult r = Run(c.args, what);
    ExpectError(r, what);
    EXPECT_NE(r.output.find("\n-- Error: " + c.message + "\n"), std::string::npos) << what << "\n" << r.output;
  }
  EXPECT_EQ(ReadFileBytes(in_), row_.valid);
}

TEST_P(BadInput, OutputsThatCannotBeWrittenAreErrors) {
  const std::vector<std::string>& mode = row_.modes.front();
  // /dev/full opens normally and refuses each write with ENOSPC, so the error can surface as late
  // as the flush or close of buffered data.
  std::filesystem::create_symlink("/dev/full", dir_.File("full." + row_.out_ext));
  std::filesystem::create_directory(dir_.File("outdir." + row_.out_ext));
  // The last two name one file by different strings: the "/./" path gets past a plain comparison
  // with the input's path and is caught only by normalising the paths or comparing the files
  // themselves.
  const std::vector<std::pair<std::string, std::string>> outputs = {
      {"no such directory", dir_.File("nowhere/out." + row_.out_ext)},
      {"full disk", dir_.File("full." + row_.out_ext)},
      {"output is a directory", dir_.File("outdir." + row_.out_ext)},
      {"output is the input", in_},
      {"output is the input by another name", dir_.path() + "/./in." + row_.in_ext},
  };
  for (const auto& [what, out] : outputs) {
    // Two of the outputs are the input itself, so it is restored before each case; otherwise one
    // overwritten input would make later cases fail for the wrong reason.
    WriteFileBytes(in_, row_.valid);
    std::vector<std::string> args = mode;
    args.push_back(in_);
    args.push_back(out);
    ProgramResult r = Run(args, what);
    ExpectError(r, what);
    EXPECT_EQ(ReadFileBytes(in_), row_.valid) << what << ": the input was changed";
  }
  EXPECT_FALSE(FileExists(dir_.File("nowhere")));
}

TEST_P(BadInput, ValidInputRunsInEveryMode) {
  for (const auto& mode : row_.modes) {
    ProgramResult r = RunOn(row_.valid, mode, "valid" + Describe(mode));
    // Status 2, an output known to be incomplete, is refused as well. With the valid input passing
    // in each mode, an error in the damage tests can be put down to the damage.
    EXPECT_EQ(r.status, 0) << Describe(mode) << "\n" << r.output;
  }
}

// A new row needs its key here as well as in Rows(). The key also becomes part of the test name,
// where GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, BadInput,
                         testing::Values("rlmdeck", "rlmflat", "pulseout", "pulsein", "rlmgrab_tap",
                                         "rlmgrab_voc", "rlmgrab_wav", "pulsein_wav"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
