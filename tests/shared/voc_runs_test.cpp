/*
 * Feeds runs of low and high samples to the output stage, then parses the VOC file it wrote and
 * compares runs, block sizes and opening block. InitVOC comes before the first PlaySB, and StopVOC
 * must come before the file is read. A second test damages a good file to show that the parser is
 * strict enough to be relied on.
 */
#include "shared/sound/voc_writer.h"
#include "support/voc_runs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "shared/sound/output_stage.h"
#include "support/run_program.h"

// The reader must give back exactly the runs the output stage was fed, across block borders.
TEST(VocRuns, RoundTripThroughTheOutputStage) {
  for (int freq : {20000, 44100}) {
    TempDir dir;
    OutputStage out;
    out.voc = 1;
    out.freq = freq;
    out.fout = dir.File("r.voc");
    InitVOC(out);
    PlaySB(out, kLow, 3);
    PlaySB(out, kHigh, 70000);  // crosses the 65535-sample block border
    PlaySB(out, kHigh, 5);      // merges with the run before
    PlaySB(out, kLow, 1);
    StopVOC(out);

    VocContent voc = ParseVoc(ReadFileBytes(out.fout));
    EXPECT_EQ(voc.freq, freq == 20000 ? 20000 : 44100);
    // The two rates cover both kinds of opening block: type 1 at 20000 Hz and type 9 at 44100 Hz.
    EXPECT_EQ(voc.opening_type, freq == 20000 ? 1 : 9);
    EXPECT_EQ(voc.opening, std::vector<uint8_t>{0});
    EXPECT_TRUE(voc.terminated);
    // The runs add up to 3 + 70000 + 5 + 1 = 70009 samples, so a full block of 65535 is followed
    // by one of 4474.
    EXPECT_EQ(voc.block_counts, (std::vector<uint32_t>{65535, 70009 - 65535}));
    RunList want;
    // The empty run must change nothing, and the neighbouring high runs count as one of 70005.
    want.Add(kLow, 3).Add(kHigh, 70000).Add(kHigh, 5).Add(kLow, 0).Add(kLow, 1);
    EXPECT_EQ(ToRuns(voc.samples), want.runs());
    EXPECT_EQ(want.total(), 70009);
  }
}

TEST(VocRuns, RejectsFilesOurWriterNeverMakes) {
  TempDir dir;
  OutputStage out;
  out.voc = 1;
  out.fout = dir.File("r.voc");
  InitVOC(out);
  PlaySB(out, kHigh, 10);
  StopVOC(out);
  std::string good = ReadFileBytes(out.fout);
  EXPECT_NO_THROW(ParseVoc(good));
  EXPECT_THROW(ParseVoc(good.substr(0, good.size() - 4)), std::runtime_error);  // no terminator
  EXPECT_THROW(ParseVoc(good + "x"), std::runtime_error);                       // trailing bytes
  std::string bad_magic = good;
  bad_magic[0] = 'c';
  EXPECT_THROW(ParseVoc(bad_magic), std::runtime_error);
}
