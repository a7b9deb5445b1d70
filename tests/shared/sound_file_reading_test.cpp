// The sound-file input reads in chunks and converts each chunk as it arrives: the samples never
// depend on the chunk size. A file that breaks off is used up to the break, with a warning and
// the run marked incomplete.
#include <gtest/gtest.h>

#include <unistd.h>

#include "shared/formats/sound_file.h"
#include "shared/run/error.h"
#include "support/run_program.h"
#include "support/sndfile_writer.h"
#include "support/sound_files.h"

#ifdef RLM_HAVE_SNDFILE
#include <sndfile.h>

namespace {

// `count` frames of `channels` pseudo-random values that use only their top `bits` bits, so
// that a file of that width holds them exactly.
std::vector<int32_t> Frames(int channels, int count, int bits) {
  std::vector<int32_t> f;
  uint32_t x = 12345;
  const uint32_t mask = ~((uint32_t{1} << (32 - bits)) - 1);
  for (int i = 0; i < count * channels; ++i) {
    x = x * 1103515245u + 12345u;
    f.push_back(static_cast<int32_t>(x & mask));
  }
  return f;
}

// The conversion rule on the whole source: the chosen channel, or the channels' mean rounded
// toward zero; its top 8 bits plus 128; inverted on request.
std::string Expected(const std::vector<int32_t>& f, int channels, const SoundFileOptions& o) {
  std::string out;
  for (size_t at = 0; at < f.size(); at += static_cast<size_t>(channels)) {
    int64_t v = 0;
    if (o.chan == 0) {
      for (int c = 0; c < channels; ++c) v += f[at + c];
      v /= channels;
    } else {
      v = f[at + static_cast<size_t>(o.chan - 1)];
    }
    const uint8_t s = static_cast<uint8_t>((v >> 24) + 128);
    out += static_cast<char>(o.upside_down ? 255 - s : s);
  }
  return out;
}

struct Loaded {
  int rc = -1;
  int status = -1;  // what RunGuarded returns around the load
  std::string text;
  std::string samples;
};

Loaded Load(const std::string& path, const SoundFileOptions& o, size_t chunk = 0) {
  Loaded l;
  SoundSamples s;
  testing::internal::CaptureStdout();
  l.status = RunGuarded([&] {
    l.rc = LoadSoundFileInChunks(path, o, s, chunk);
    return 0;
  });
  l.text = testing::internal::GetCapturedStdout();
  l.samples.assign(s.raw.begin(), s.raw.end());
  return l;
}

}  // namespace

TEST(SoundFileReading, ChunkSizeNeverChangesTheSamples) {
  TempDir dir;
  struct Case {
    const char* name;
    int format, channels, bits;
    bool exact;  // the library hands back the written integers unchanged
  } cases[] = {
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8, true},
      {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 16, true},
      {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 24, true},
      {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 16, true},
      {"s24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 3, 24, true},
      // Written from integers and read as floats: held against the file read in one piece.
      {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 24, false},
  };
  // More frames than one usual chunk of a stereo file holds, and not a multiple of any chunk.
  constexpr int kFrames = 70001;
  for (const Case& c : cases) {
    const std::vector<int32_t> frames = Frames(c.channels, kFrames, c.bits);
    const std::string path = dir.File(c.name);
    ASSERT_TRUE(WriteSndfile(path, c.format, c.channels, 22050, frames)) << c.name;
    std::vector<SoundFileOptions> options = {{1, false}, {0, false}, {0, true}};
    if (c.channels > 1) options.push_back({c.channels, false});
    for (const SoundFileOptions& o : options) {
      const std::string whole = Load(path, o, kFrames + 5).samples;
      const std::string want = c.exact ? Expected(frames, c.channels, o) : whole;
      ASSERT_EQ(whole.size(), static_cast<size_t>(kFrames)) << c.name;
      for (size_t chunk : {size_t{1}, size_t{7}, size_t{4093}, size_t{0}, size_t{kFrames + 5}}) {
        const Loaded l = Load(path, o, chunk);
        ASSERT_EQ(l.rc, 0) << c.name;
        EXPECT_EQ(l.status, 0) << c.name << " chunk " << chunk;
        EXPECT_TRUE(l.samples == want) << c.name << " channel " << o.chan << " upside down "
                                       << o.upside_down << " chunk " << chunk;
      }
    }
  }
}

TEST(SoundFileReading, BrokenFilesKeepWhatCameBeforeTheBreakAndMarkTheRun) {
  TempDir dir;
  constexpr int kFrames = 40000;
  const std::vector<int32_t> frames = Frames(1, kFrames, 16);
  const std::string full = Expected(frames, 1, {});
  struct Case {
    const char* name;
    int format;
    double keep;  // part of the file's bytes left
    bool damaged;
  } cases[] = {
      {"whole.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0, false},
      {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.6, true},
      {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5, true},
      {"odd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, -1, true},  // one byte short
      {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0.5, true},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    ASSERT_TRUE(WriteSndfile(path, c.format, 1, 22050, frames)) << c.name;
    const std::string bytes = ReadFileBytes(path);
    const size_t keep = c.keep < 0 ? bytes.size() - 1 : static_cast<size_t>(bytes.size() * c.keep);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(keep)), 0);
    const Loaded l = Load(path, {});
    ASSERT_EQ(l.rc, 0) << c.name << "\n" << l.text;
    EXPECT_EQ(l.status, c.damaged ? 2 : 0) << c.name << "\n" << l.text;
    // What was read is the start of the whole sampling.
    EXPECT_GT(l.samples.size(), 0u) << c.name;
    EXPECT_EQ(l.samples, full.substr(0, l.samples.size())) << c.name;
    const std::string warning = "\n-- Warning: " + path + " is damaged after sample " +
                                std::to_string(l.samples.size()) + "; the rest is left out\n";
    if (c.damaged) {
      EXPECT_LT(l.samples.size(), full.size()) << c.name;
      EXPECT_NE(l.text.find("Actual RAW size of file in memory: " +
                            std::to_string(l.samples.size()) + " bytes\n" + warning),
                std::string::npos)
          << c.name << "\n" << l.text;
    } else {
      EXPECT_EQ(l.samples.size(), full.size());
      EXPECT_EQ(l.text.find("-- Warning"), std::string::npos) << l.text;
    }
  }
  // A recorder that never finished its header leaves the data length at a placeholder: the
  // samples there are the whole recording, not a damaged one.
  for (uint32_t placeholder : {0u, 0xFFFFFFFFu}) {
    WriteFileBytes(dir.File("open.wav"), HandMadeWav(1, 22050, 1, placeholder, std::string(300, 'x')));
    const Loaded l = Load(dir.File("open.wav"), {});
    EXPECT_EQ(l.rc, 0);
    EXPECT_EQ(l.status, 0) << placeholder << "\n" << l.text;
  }
}

#endif
