// The sniffer that tells a file's kind from its first bytes, the output guard's judgement that
// is built on it, and the frame count read from a WAV or AIFF header's chunks.
#include "shared/formats/file_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/formats/output_guard.h"
#include "shared/formats/sound_header.h"
#include "support/run_program.h"

using namespace std::string_literals;

namespace {

// The n low bytes of v, lowest first; higher bits are dropped, so Le(0x1234, 2) is 34 12.
std::string Le(uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}
// The same bytes as Le gives, highest first: Be(0x1234, 2) is 12 34.
std::string Be(uint32_t v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// A chunk: its id, its length in the byte order asked, its body, a pad byte after an odd one.
std::string Chunk(const std::string& id, const std::string& body, bool big = false) {
  const uint32_t n = static_cast<uint32_t>(body.size());
  // The length counts the body alone. "abc" declares 3 but takes 12 bytes in all: 8 of chunk
  // header, 3 of body and 1 pad byte, which a reader must step over unannounced.
  return id + (big ? Be(n, 4) : Le(n, 4)) + body + (n % 2 ? std::string(1, '\0') : "");
}

// A "fmt " body: tag, channels, rate, bytes per second, block align, bits.
std::string Fmt(uint32_t tag, uint32_t channels, uint32_t bits, bool big = false) {
  const auto f = [big](uint32_t v, int n) { return big ? Be(v, n) : Le(v, n); };
  // Bits are rounded up to whole bytes before the channels multiply them: 16 bits in stereo give 2
  // * ((16 + 7) / 8) = 4, and 4 bits in mono give 1.
  const uint32_t align = channels * ((bits + 7) / 8);
  return f(tag, 2) + f(channels, 2) + f(22050, 4) + f(22050 * align, 4) + f(align, 2) + f(bits, 2);
}

// A whole file of the given form. The outer length counts "WAVE" and the chunks, not the 8 bytes
// of form id and length before them. `big` sets only this length: chunks must already be built in
// the same order.
std::string Wav(const std::string& form, const std::string& chunks, bool big = false) {
  return form + (big ? Be(4 + chunks.size(), 4) : Le(4 + chunks.size(), 4)) + "WAVE" + chunks;
}

// The size is passed along with the pointer, so zero bytes inside a header do not end it.
FileSniff Sniff(const std::string& head) {
  return SniffFile({reinterpret_cast<const uint8_t*>(head.data()), head.size()});
}

}  // namespace

TEST(FileKind, TellsEveryKindFromItsFirstBytes) {
  const std::string pcm = Chunk("fmt ", Fmt(1, 1, 8));
  struct Case {
    std::string what, head;
    FileKind kind;
    WavContainer container = WavContainer::kRiff;
    bool big_endian = false;
  };
  // Heads with zero bytes in them carry the s suffix, as a plain literal would end at the first
  // zero. In "\08SVX" the escape stops before the 8, which is no octal digit, leaving a zero byte
  // and then "8SVX". The AIFF rows name a container only to reach the big_endian field after it.
  const Case cases[] = {
      {"voc", "Creative Voice File\x1A", FileKind::kVoc},
      {"voc text cut", "Creative Voice Fil", FileKind::kOther},
      {"tap", "C64-TAPE-RAW\x01", FileKind::kTap},
      {"rlm", "Rilmar!\x1A\x01\x0D", FileKind::kRlm},
      {"rlm text without its end byte", "Rilmar!\x1B\x01\x0D", FileKind::kOther},
      {"flac from 4 bytes", "fLaC", FileKind::kFlac},
      {"riff", Wav("RIFF", pcm), FileKind::kWav},
      {"rifx", Wav("RIFX", ""), FileKind::kWav, WavContainer::kRifx, true},
      {"rf64", Wav("RF64", ""), FileKind::kWav, WavContainer::kRf64},
      {"riff without wave", "RIFF\x04\0\0\0AVI "s, FileKind::kOther},
      {"wav shorter than 12 bytes", "RIFF\x04\0\0\0WAV"s, FileKind::kOther},
      {"aiff", "FORM\x04\0\0\0AIFF"s, FileKind::kAiff, WavContainer::kRiff, true},
      {"aifc", "FORM\x04\0\0\0AIFC"s, FileKind::kAiff, WavContainer::kRiff, true},
      {"form of another type", "FORM\x04\0\0\08SVX"s, FileKind::kOther},
      {"empty", "", FileKind::kOther},
  };
  for (const Case& c : cases) {
    const FileSniff s = Sniff(c.head);
    EXPECT_EQ(s.kind, c.kind) << c.what;
    // The container is compared for WAV kinds only; in other rows it is just the default or a
    // filler.
    if (c.kind == FileKind::kWav) {
      EXPECT_EQ(s.container, c.container) << c.what;
    }
    EXPECT_EQ(s.big_endian, c.big_endian) << c.what;
  }
}

TEST(FileKind, FindsTheFirstWholeFormatChunkAmongTheChunksItWasGiven) {
  const std::string fmt = Chunk("fmt ", Fmt(1, 2, 16));
  // A chunk of odd length before it: its pad byte is stepped over.
  const std::string after_odd = Wav("RIFF", Chunk("LIST", "abc") + fmt);
  // The LIST chunk takes 12 bytes with its pad, so "fmt " starts at 24. Without the pad step the
  // search would look at 23 and miss it. The assertion comes first because the lines below
  // dereference the format.
  ASSERT_TRUE(Sniff(after_odd).format);
  EXPECT_EQ(Sniff(after_odd).format->channels, 2u);
  EXPECT_EQ(Sniff(after_odd).format->bits, 16u);
  EXPECT_EQ(Sniff(after_odd).format->block_align, 4u);
  // Big-endian lengths and fields in RIFX.
  const std::string rifx = Wav("RIFX", Chunk("LIST", "abcd", true) + Chunk("fmt ", Fmt(3, 1, 32, true), true), true);
  ASSERT_TRUE(Sniff(rifx).format);
  EXPECT_EQ(Sniff(rifx).format->tag, 3u);
  EXPECT_EQ(Sniff(rifx).format->bits, 32u);
  // No format: a chunk shorter than 16 bytes, one cut by the end of the bytes, none at all;
  // the first one counts even when a whole one follows.
  const std::string wave_format = Fmt(1, 1, 8).substr(0, 14);
  // 14 bytes end just before the bits field, and the whole chunk that follows must not be taken in
  // its place.
  EXPECT_FALSE(Sniff(Wav("RIFF", Chunk("fmt ", wave_format) + fmt)).format);
  // Cut to 35 bytes: 12 of file header, 8 of chunk header and 15 of the 16 the format needs.
  EXPECT_FALSE(Sniff(Wav("RIFF", fmt).substr(0, 12 + 8 + 15)).format);
  EXPECT_FALSE(Sniff(Wav("RIFF", Chunk("data", "xy"))).format);
}

TEST(OutputGuard, SoundOutputsAreVocAndLittleEndianEightBitMonoPcmOnly) {
  const auto holds = [](const std::string& head, OutputKind kind) {
    return HoldsOutputKind(reinterpret_cast<const uint8_t*>(head.data()), head.size(), kind);
  };
  // The one accepted WAV layout; each refused WAV below departs from it in a single respect: bits,
  // channels, tag, byte order or form id.
  const std::string ours = Wav("RIFF", Chunk("fmt ", Fmt(1, 1, 8)));
  EXPECT_TRUE(holds(ours, OutputKind::kSound));
  EXPECT_TRUE(holds("Creative Voice File\x1A", OutputKind::kSound));
  EXPECT_FALSE(holds(Wav("RIFF", Chunk("fmt ", Fmt(1, 1, 16))), OutputKind::kSound));
  EXPECT_FALSE(holds(Wav("RIFF", Chunk("fmt ", Fmt(1, 2, 8))), OutputKind::kSound));
  EXPECT_FALSE(holds(Wav("RIFF", Chunk("fmt ", Fmt(3, 1, 8))), OutputKind::kSound));
  EXPECT_FALSE(holds(Wav("RIFX", Chunk("fmt ", Fmt(1, 1, 8, true), true), true), OutputKind::kSound));
  // Only the form id changes here, so the refusal cannot come from the format chunk, which is
  // still 8-bit mono PCM.
  EXPECT_FALSE(holds("RF64" + ours.substr(4), OutputKind::kSound));
  EXPECT_FALSE(holds("fLaC", OutputKind::kSound));
  EXPECT_FALSE(holds(ours, OutputKind::kTap));
  EXPECT_TRUE(holds("C64-TAPE-RAW", OutputKind::kTap));
  EXPECT_TRUE(holds("Rilmar!\x1A", OutputKind::kRlm));
  // The text alone is not enough: the 0x1A after it belongs to the mark.
  EXPECT_FALSE(holds("Rilmar!", OutputKind::kRlm));
}

TEST(SoundHeader, DeclaredFramesComeFromTheDataOrCommChunk) {
  // 400 bytes of samples, which the cases divide by the block align of their format: 400 / 4 = 100
  // frames for 16-bit stereo, 400 / 2 = 200 for 16-bit mono.
  const std::string data = Chunk("data", std::string(400, '\x11'));
  // An AIFF COMM body: channels, frame count, bits, then the 10-byte sample rate, left zero. The
  // count is stated outright, so no data chunk is needed.
  const std::string comm_body = Be(2, 2) + Be(1234, 4) + Be(16, 2) + std::string(10, '\0');
  struct Case {
    std::string what, file;
    int64_t frames;
  };
  // A result of -1 means that the header gives no usable count.
  const Case cases[] = {
      {"pcm stereo 16 bits", Wav("RIFF", Chunk("fmt ", Fmt(1, 2, 16)) + data), 100},
      {"extensible after an odd chunk", Wav("RIFF", Chunk("LIST", "abc") + Chunk("fmt ", Fmt(0xFFFE, 1, 8)) + data), 400},
      {"rifx", Wav("RIFX", Chunk("fmt ", Fmt(1, 1, 16, true), true) + Chunk("data", std::string(400, 'x'), true), true), 200},
      {"aiff", "FORM" + Be(4, 4) + "AIFF" + Chunk("COMM", comm_body, true), 1234},
      {"rf64 lengths are not read", Wav("RF64", Chunk("fmt ", Fmt(1, 1, 8)) + data), -1},
      {"packed format", Wav("RIFF", Chunk("fmt ", Fmt(2, 1, 4)) + data), -1},
      {"format body too short", Wav("RIFF", Chunk("fmt ", Fmt(1, 1, 8).substr(0, 12)) + data), -1},
      {"data before its format", Wav("RIFF", data + Chunk("fmt ", Fmt(1, 1, 8))), -1},
      {"data length a placeholder", Wav("RIFF", Chunk("fmt ", Fmt(1, 1, 8)) + "data" + Le(0xFFFFFFFFu, 4)), -1},
      {"flac has no such header", "fLaC" + std::string(40, '\0'), -1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // Each case overwrites the same file, so only the bytes differ between them.
    WriteFileBytes(dir.File("s"), c.file);
    EXPECT_EQ(DeclaredSoundFrames(dir.File("s")), c.frames) << c.what;
  }
}
