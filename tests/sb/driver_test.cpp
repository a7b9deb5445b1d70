// Port-level tests of the card driver against the emulated machine's record of port accesses.
#include <gtest/gtest.h>

#include <algorithm>

#include "card_env.h"

namespace {

TEST_F(CardTest, DetectionFromBlaster) {
  struct Case {
    const char* blaster;
    const char* audio;
    int found;
  } cases[] = {
      {"A220 I5 D1", "null", 1},
      {"a220 i5 d1", "null", 1},           // lower case is accepted
      {"A220 I5 D1 H5 P330 T6", "null", 1},  // other letters are ignored
      {"A240 I7 D3", "null", 1},
      {"A220 I5", "null", 0},              // no D: fails although the card answers
      {"A220 D1", "null", 0},              // no I
      {"I5 D1", "null", 0},                // no A
      {"A220 I10 D1", "null", 0},          // line behind the second controller
      {"A220 I5 D5", "null", 0},           // 16-bit channel
      {nullptr, "null", 0},                // BLASTER not set
      {"A220 I5 D1", "bogus", 0},          // no usable sink: the DSP does not answer
      // A sound file is made only when playback starts: a missing folder does not hide the card.
      {"A220 I5 D1", "file:/nonexistent-dir/x.wav", 1},
  };
  for (const Case& c : cases) {
    UseCard(c.blaster, c.audio);
    EXPECT_EQ(SB_Detect(), c.found) << (c.blaster ? c.blaster : "(unset)") << " " << c.audio;
  }
}

TEST_F(CardTest, DetectSetsPortsAndResetsTheDsp) {
  UseCard("A220 I7 D1");
  StartPortLog();
  ASSERT_EQ(SB_Detect(), 1);
  std::vector<PortAccess> log = TakePortLog();
  EXPECT_EQ(SB_Base, 0x220);
  EXPECT_EQ(SB_Irq, 7);
  EXPECT_EQ(SB_Dma, 1);
  EXPECT_EQ(P_Read, 0x22A);
  EXPECT_EQ(P_Write, 0x22C);
  EXPECT_EQ(P_Data, 0x22E);
  std::vector<PortAccess> expect = {
      {0x226, 1, true}, {0x226, 0, true}, {0x22A, 0xAA, false}};
  EXPECT_EQ(log, expect);
}

TEST_F(CardTest, DetectBaseFindsTheCard) {
  UseCard("A250 I5 D1");
  EXPECT_EQ(SB_DetectBase(), 0x250);
  EXPECT_EQ(P_Write, 0x25C);
  UseCard("A270 I5 D1");
  EXPECT_EQ(SB_DetectBase(), 0);
}

TEST_F(CardTest, InitDmaProgramsChannelPageAddressAndCount) {
  UseCard("A220 I5 D1");
  ASSERT_EQ(SB_Detect(), 1);
  struct Case {
    int channel, play, mode;
    uint16_t page_port;
    int mode_byte;
  } cases[] = {
      {1, 1, 1, 0x83, 0x59}, {0, 1, 0, 0x87, 0x48}, {2, 0, 0, 0x81, 0x46}, {3, 1, 1, 0x82, 0x5B}};
  for (const Case& c : cases) {
    SB_Dma = static_cast<uint8_t>(c.channel);
    StartPortLog();
    SB_InitDMA(c.play, 0x12340, 2048, c.mode);
    const uint16_t addr = static_cast<uint16_t>(2 * c.channel);
    std::vector<PortAccess> expect = {
        {0x0A, static_cast<uint8_t>(c.channel + 4), true}, {0x0C, 0, true},
        {0x0B, static_cast<uint8_t>(c.mode_byte), true},   {addr, 0x40, true},
        {addr, 0x23, true},                                {c.page_port, 0x01, true},
        {static_cast<uint16_t>(addr + 1), 0xFF, true},     {static_cast<uint16_t>(addr + 1), 0x07, true},
        {0x0A, static_cast<uint8_t>(c.channel), true}};
    EXPECT_EQ(TakePortLog(), expect) << "channel " << c.channel;
  }
}

TEST_F(CardTest, PlayAiDmaCommandsByRate) {
  UseCard("A220 I5 D1");
  ASSERT_EQ(SB_Detect(), 1);
  struct Case {
    int rate, time_constant, start;
  } cases[] = {{22050, 211, 0x1C}, {22051, 211, 0x90}, {44100, 234, 0x90},
               {30303, 223, 0x90}, {8000, 131, 0x1C},  {3892, 0, 0x1C}};
  for (const Case& c : cases) {
    EXPECT_EQ(SB_TimeConstant(c.rate), c.time_constant);
    outportb(0x21, 0xFF);
    StartPortLog();
    SB_PlayAIDMA(0x30000, c.rate, 2048);
    std::vector<PortAccess> log = TakePortLog();
    std::vector<int> dsp = {0xD1, 0x40, c.time_constant, 0x48, 0xFF, 0x03, c.start};
    EXPECT_EQ(BytesTo(log, 0x22C), dsp) << c.rate;
    EXPECT_EQ(BytesTo(log, 0x21), std::vector<int>{0xDF}) << "line 5 unmasked";
    EXPECT_EQ(BytesTo(log, 0x03), (std::vector<int>{0xFF, 0x07})) << "DMA count 2047";
    EXPECT_EQ(SB_DMAComplete.load(), 0);
    // Every byte to the DSP follows a write-status read that found it ready.
    for (size_t i = 0; i < log.size(); ++i) {
      if (!(log[i].write && log[i].port == 0x22C)) continue;
      ASSERT_GT(i, 0u);
      EXPECT_FALSE(log[i - 1].write);
      EXPECT_EQ(log[i - 1].port, 0x22C);
      EXPECT_EQ(log[i - 1].value & 0x80, 0);
    }
    SB_StopDMA();
  }
}

TEST_F(CardTest, StopAndHandlerInstallRestore) {
  UseCard("A220 I5 D1");
  ASSERT_EQ(SB_Detect(), 1);
  InterruptHandler before = GetInterruptVector(13);
  outportb(0x21, 0x00);
  SB_SetIntHandler();
  EXPECT_EQ(GetInterruptVector(13), &SB_IntHandler);
  EXPECT_EQ(SB_OldIrq, before);
  StartPortLog();
  SB_StopDMA();
  SB_ResetIntHandler();
  std::vector<PortAccess> log = Writes(TakePortLog());
  std::vector<PortAccess> expect = {{0x22C, 0xD0, true}, {0x22C, 0xD3, true}, {0x0A, 5, true},
                                    {0x0C, 0, true},     {0x21, 0x20, true}};
  EXPECT_EQ(log, expect);
  EXPECT_EQ(GetInterruptVector(13), before);
}

TEST_F(CardTest, BufferStaysClearOfA64KBoundary) {
  UseCard("A220 I5 D1");
  // The first free DOS block starts at 0x2B000, too close to 0x30000: the buffer moves up.
  uint32_t moved = SB_AllocBuffer();
  EXPECT_EQ(moved, 0x30000u);
  SB_FreeBuffer();
  // A block starting on a boundary stays where it is.
  uint16_t seg = 0, sel = 0;
  ASSERT_TRUE(DosAllocate(0x500, &seg, &sel));
  EXPECT_EQ(SB_AllocBuffer(), 0x30000u);
  SB_FreeBuffer();
  DosFree(sel);
}

TEST_F(CardTest, InterruptsToggleTheHalfAndAcknowledge) {
  UseCard("A220 I5 D1");
  ASSERT_EQ(SB_Detect(), 1);
  SB_SetIntHandler();
  SB_PlayAIDMA(0x30000, 22050, 2048);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    WaitWhileEqual(SB_DMAComplete, SB_DMAComplete.load());
    seen.push_back(SB_DMAComplete.load());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
  // With the line masked no interrupt arrives: the flag stays.
  outportb(0x21, 0xFF);
  WaitWhileEqual(SB_DMAComplete, 0);
  EXPECT_EQ(SB_DMAComplete.load(), 0);
  SB_StopDMA();
  SB_ResetIntHandler();
}

}  // namespace

namespace {

TEST_F(CardTest, SingleCycleTransfersRaiseOneInterrupt) {
  UseCard("A220 I5 D1");
  ASSERT_EQ(SB_Detect(), 1);
  SB_SetIntHandler();
  uint8_t* mem = LinearPointer(0x40000);
  std::fill(mem, mem + 512, 0x55);
  StartPortLog();
  SB_SampleDMA(0x40000, 8000, 512);
  EXPECT_EQ(BytesTo(TakePortLog(), 0x22C), (std::vector<int>{0x40, 131, 0x24, 0xFF, 0x01}));
  WaitWhileEqual(SB_DMAComplete, 0);
  EXPECT_EQ(SB_DMAComplete.load(), 1);
  EXPECT_EQ(std::count(mem, mem + 512, 0x80), 512) << "the silent input lands in memory";
  EXPECT_EQ(mem[512], 0);
  WaitWhileEqual(SB_DMAComplete, 1);  // the transfer is over: no further interrupt
  EXPECT_EQ(SB_DMAComplete.load(), 1);

  StartPortLog();
  SB_PlayDMA(0x40000, 8000, 256);
  EXPECT_EQ(BytesTo(TakePortLog(), 0x22C), (std::vector<int>{0xD1, 0x40, 131, 0x14, 0xFF, 0x00}));
  WaitWhileEqual(SB_DMAComplete, 0);
  EXPECT_EQ(SB_DMAComplete.load(), 1);
  WaitWhileEqual(SB_DMAComplete, 1);
  EXPECT_EQ(SB_DMAComplete.load(), 1);
  SB_ResetIntHandler();
}

}  // namespace
