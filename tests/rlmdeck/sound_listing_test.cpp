// Whole outputs of rlmdeck's listings for the signal and flow-control blocks: the one-line
// listing (/one), the extensive report (/info) and the display lines of a conversion.
#include <gtest/gtest.h>

#include "support/rlm_image_builder.h"
#include "support/run_program.h"

namespace {

// Every run made here prints this text first, before the revision line, so a change to the
// program's banner breaks the whole-output comparisons together.
const std::string kBanner = "\nRilmar Utilities - Play RLM , RLM to VOC Converter and RLM Info v0.59b\n";

// One block of every signal and flow-control type, with the field variants the texts show.
std::string EveryBlockType() {
  // The fields give a 19-byte block with flag 0 whose checksum comes out as 212 ($D4). The type 3
  // is what the listings show as "Bytes :".
  const std::string header = ZxHeaderData(3, "screen", 6912, 16384);
  C64RomParams rom;
  rom.pilotlen = 100;
  rom.pause = 330;
  // The zero runs are built with a count because a string literal turned into a std::string stops
  // at its first zero byte. The parts are 9 + 5 + 16 + 172 = 202 bytes, the Length expected in the
  // listings. The 16-byte name holds '~' and the byte 1, and the report is expected to print both
  // as spaces, so neither may reach the output as it is.
  std::string rom_header = ByteString({0x89, 0x88, 0x87, 0x86, 0x85, 0x84, 0x83, 0x82, 0x81}) + std::string(5, '\0') +
                           "MY GAME~\x01       " + std::string(172, '\0');
  C64TurboParams turbo;
  // 0x0D is binary 1101: the low two bits give 1 additional bit, bit 2 puts it after the byte and
  // bit 3 makes its value 1. The report renders this as "1 After Byte, Value 1".
  turbo.additional = 0x0D;
  turbo.usedbits = 5;
  turbo.trailinglen = 2;
  turbo.pause = 1000;
  C64RomParams odd;
  // This block is the counterpart of `rom`: its pulse lengths are off the ROM loader's and it
  // carries no data. The one-line listing is expected to call it "C64 Data" with no pause text,
  // where `rom` gives "C64 ROM Data ,Pause: 0.330s".
  odd.pilotwave = odd.pilotlen = odd.sync1 = odd.sync2 = 1;
  odd.zero1 = odd.zero2 = odd.one1 = odd.one2 = 1;
  // 256 is the smallest value that needs the second byte of the field, so a reader that took just
  // the low byte would show 0 here.
  odd.finishbyte1 = 256;
  odd.finishbyte2 = odd.finishdata1 = odd.finishdata2 = 0;
  odd.usedbits = 0;
  // Two entries of 2 + 1 + 3 bytes follow the count byte, 13 bytes in all. The offsets are signed
  // 16-bit values relative to the select block, which is block 20: 1 leads to block 21, and 0xFFFE
  // is -2 and leads to block 18.
  std::string select = Le1(2) + Le2(1) + Le1(3) + "one" + Le2(0xFFFE) + Le1(3) + "two";
  // The order and size of these blocks fix the block numbers, the hex file offsets and the jump
  // targets in the expected texts, so a block added or resized in the middle shifts all that
  // follow. For example, the first block starts at 0xA and takes 1 + 2 + 2 + 19 = 24 bytes, which
  // puts the second at 0x22. The "%s" in the group name must come out unchanged, which fails if
  // the name is ever used as a format string.
  return RlmImageBuilder()
      .Standard(1000, header)
      .Standard(0, ByteString({0xFF, 1, 2, 3, 7}))  // wrong checksum
      .Block(0x11, Le2(2168) + Le2(667) + Le2(735) + Le2(855) + Le2(1710) + Le2(3223) + Le1(6) + Le2(500) + Le3(0))
      .PureTone(2168, 100)
      .Block(0x13, Le1(2) + Le2(100) + Le2(200))
      .Block(0x14, Le2(855) + Le2(0) + Le1(8) + Le2(20) + Le3(2) + ByteString({5, 5}))
      .Block(0x15, Le2(79) + Le2(0) + Le1(5) + Le3(1) + "\xFF")
      .C64Rom(rom, rom_header)
      .C64Turbo(turbo, ByteString({1, 2, 3}))
      .Pause(1500)
      .Pause(0)
      .Group("Gr%sp")
      .PureTone(2168, 2)
      .GroupEnd()
      .Block(0x23, Le2(2))
      .Block(0x24, Le2(3))
      .Block(0x25, "")
      .Block(0x26, Le2(2) + Le2(1) + Le2(0xFFFF))
      .Block(0x27, "")
      .Block(0x28, Le2(static_cast<uint32_t>(select.size())) + select)
      .Block(0x2A, Le4(0))
      .C64Rom(odd, "")
      .str();
}

// Runs rlmdeck on `image` in a temporary directory and returns its console output. The switches go
// before the two file names, and `keys` becomes the program's standard input for the prompts of
// paging and selection. The output file name is passed for listings as well as conversions, and
// nothing here looks at that file.
std::string Deck(const std::vector<std::string>& switches, const std::string& image, const std::string& keys = "") {
  TempDir dir;
  WriteFileBytes(dir.File("in.rlm"), image);
  std::vector<std::string> args = switches;
  args.push_back(dir.File("in.rlm"));
  args.push_back(dir.File("out.voc"));
  ProgramResult r = RunProgram("rlmdeck", args, keys);
  // ASSERT_EQ can't be used in a function that returns a value. After a failed run the output is
  // still returned, so the caller's comparison shows what was printed.
  EXPECT_EQ(r.status, 0);
  return r.output;
}

// This must stay below kBanner: both are built at run time, and within one source file that
// happens in order of definition. The count of 22 includes the blocks inside the group and the
// group end, even where a listing leaves their lines out.
const std::string kHead = kBanner + "\nRilmar file revision 1.13\nNumber of Blocks: 22\n\n";

// Without /x a group is one line, so the numbers go from 12 straight to 15 while the blocks keep
// their own numbers.
TEST(RlmdeckListing, OneLinePerBlock) {
  // Several values are derived. Direct recording at 79 T-states per sample gives 3500000 / 79 =
  // 44303.8, shown as 44304 Hz. A 1-bit pulse of 1710 T-states is 100% speed, and one of 0 is
  // shown as 0%. A pause block of 0 ms turns into the stop command, and a jump of 2 from block 15
  // names block 17.
  EXPECT_EQ(Deck({"/one"}, EveryBlockType()),
            kHead +
                "  1-    A:      Bytes : screen      Length:    19  Normal Speed ,Pause: 1.000s\n"
                "  2-   22:    --------------------  Length:     5  Normal Speed ,Pause: 0.000s\n"
                "  3-   2C:    --------------------  Length:     0   Speed: 100% ,Pause: 0.500s\n"
                "  4-   3F:    Pure Tone             Length:   100\n"
                "  5-   44:    Sequence of Pulses    Length:     2\n"
                "  6-   4A:    Pure Data             Length:     2   Speed:   0% ,Pause: 0.020s\n"
                "  7-   57:    Direct Recording      Length:     1  Original Freq.: 44304 Hz\n"
                "  8-   61: Header: MY GAME          Length:   202  C64 ROM Data ,Pause: 0.330s\n"
                "  9-  154: ------------------------ Length:     3  C64 Turbo    ,Pause: 1.000s\n"
                " 10-  16E:    Pause                 Length: 1.500s\n"
                " 11-  171:    Stop the tape command!\n"
                " 12-  174:    Group: Gr%sp\n"
                " 15-  181:    Jump Relative: 2 (To Block 17)\n"
                " 16-  184:    Loop Start, Counter: 3\n"
                " 17-  187:    Loop End\n"
                " 18-  188:    Call Sequence, Number of Calls : 2\n"
                " 19-  18F:    Return from Call\n"
                " 20-  190:    Select block                                     (/info for more)\n"
                " 21-  1A0:    Stop the tape if in 48k mode!\n"
                " 22-  1A5: ------------------------ Length:     0  C64 Data     \n");
}

TEST(RlmdeckListing, GroupsExpandWithX) {
  std::string out = Deck({"/one", "/x"}, EveryBlockType());
  // The searched text runs from the group's line to the start of block 15, so it also proves that
  // nothing else is printed between them.
  EXPECT_NE(out.find(" 12-  174:    Group: Gr%sp\n"
                     " 13-  17B:    Pure Tone             Length:     2\n"
                     " 14-  180:    Group End\n"
                     " 15-  181:"),
            std::string::npos)
      << out;
}

// The full report lists blocks 13 and 14 inside the group without needing /x, unlike the one-line
// listing.
TEST(RlmdeckListing, ExtensiveReport) {
  // The checksum is the XOR of all bytes before the last. In block 2 that is 0xFF ^ 1 ^ 2 ^ 3 =
  // 0xFF, since 1 ^ 2 ^ 3 is 0, but the stored byte is 7, hence "Wrong, should be 255". In block 6
  // the single byte 5 before the last matches the stored 5. Blocks without data must show "None"
  // for the flag, checksum, first and last byte, so those bytes may not be read when the length is
  // 0.
  EXPECT_EQ(Deck({"/info"}, EveryBlockType()),
            kHead +
                "Block   1 (    A):  10 - Standard Loading Data - Bytes : screen    \n"
                "                Length:    19 bytes\n"
                "                  Flag:     0 ($00)\n"
                "              CheckSum:   212 ($D4) - OK\n"
                "     Pause after block:  1000 milliseconds\n\n"
                "Block   2 (   22):  10 - Standard Loading Data - Headerless\n"
                "                Length:     5 bytes\n"
                "                  Flag:   255 ($FF)\n"
                "              CheckSum:     7 ($07) - Wrong, should be 255 ($FF)\n"
                "     Pause after block:     0 milliseconds\n\n"
                "Block   3 (   2C):  11 - Custom Loading Data - Headerless\n"
                "                Length:     0 bytes\n"
                "                  Flag:  None\n"
                "              CheckSum:  None\n"
                "           Pilot pulse:  2168 T-States\n"
                "          Pilot length:  3223 pulses\n"
                "      Sync first pulse:   667 T-States\n"
                "     Sync second pulse:   735 T-States\n"
                "           Bit-0 pulse:   855 T-States\n"
                "           Bit-1 pulse:  1710 T-States\n"
                "        Last byte used:     6 bits\n"
                "     Pause after block:   500 milliseconds\n\n"
                "Block   4 (   3F):  12 - Pure Tone\n"
                "          Pulse length:  2168 T-States\n"
                "           Tone length:   100 pulses\n\n"
                "Block   5 (   44):  13 - Sequence of Pulses\n"
                "      Number of Pulses:     2\n\n"
                "Block   6 (   4A):  14 - Pure Data\n"
                "                Length:     2 bytes\n"
                "                  Flag:     5 ($05)\n"
                "              CheckSum:     5 ($05) - OK\n"
                "           Bit-0 pulse:   855 T-States\n"
                "           Bit-1 pulse:     0 T-States\n"
                "        Last byte used:     8 bits\n"
                "     Pause after block:    20 milliseconds\n\n"
                "Block   7 (   57):  15 - Direct Recording\n"
                "                Length:     1 bytes\n"
                "    Original Frequency:    79 T-States/Sample (44304 Hz)\n"
                "        Last byte used:     5 samples\n"
                "     Pause after block:     0 milliseconds\n\n"
                "Block   8 (   61):  16 - C64 ROM Type Data - ROM Header: MY GAME         \n"
                "                Length:   202 bytes\n"
                "                  Flag:   137 ($89)\n"
                "           Pilot pulse:   616 T-States, length:   100 pulses\n"
                "           Sync pulses:  1176 &   896 T-States\n"
                "          Bit-0 pulses:   616 &   896 T-States\n"
                "          Bit-1 pulses:   896 &   616 T-States\n"
                "        Last byte used:     8 bits\n"
                "         Byte XOR Type: 1 XOR all bits\n"
                "    Finish Byte pulses:  1176 &   896 T-States\n"
                "    Finish Data pulses:  1176 &   616 T-States\n"
                "   Trailing Tone pulse:  None\n"
                "             Endianess:   LSb\n"
                "     Pause after block:   330 milliseconds\n\n"
                "     First: 89 , Last: 00, Len: 202\n\n"
                "Block   9 (  154):  17 - C64 Turbo Tape Type Data - TurboTape Unknown\n"
                "                Length:     3 bytes\n"
                "                  Flag:     1 ($01)\n"
                "         Lead In Bytes:   256, Value:   2 ($02)\n"
                "           Bit-0 pulse:   426 T-States\n"
                "           Bit-1 pulse:   596 T-States\n"
                "       Additional Bits:     1 After Byte, Value 1\n"
                "        Last byte used:     5 bits\n"
                "             Endianess:   MSb\n"
                "        Trailing Bytes:     2, Value:   0 ($00)\n"
                "     Pause after block:  1000 milliseconds\n\n"
                "Block  10 (  16E):  20 - Pause (Silence)\n"
                "              Duration:  1500 milliseconds\n\n"
                "Block  11 (  171):  20 - Stop the Tape Command\n\n"
                "Block  12 (  174):  21 - Group: Gr%sp\n\n"
                "Block  13 (  17B):  12 - Pure Tone\n"
                "          Pulse length:  2168 T-States\n"
                "           Tone length:     2 pulses\n\n"
                "Block  14 (  180):  22 - Group End\n\n"
                "Block  15 (  181):  23 - Jump Relative: 2 (To Block 17)\n\n"
                "Block  16 (  184):  24 - Loop Start, Counter: 2\n\n"
                "Block  17 (  187):  25 - Loop End\n\n"
                "Block  18 (  188):  26 - Call Sequence, Number of Calls : 2\n\n"
                "Block  19 (  18F):  27 - Return from Call\n\n"
                "Block  20 (  190):  28 - Select Block\n"
                "    1 - Jump:   1 (To Block   21) : one\n"
                "    2 - Jump:  -2 (To Block   18) : two\n"
                "\n"
                "Block  21 (  1A0):  2A - Stop the tape if in 48k mode\n\n"
                "Block  22 (  1A5):  16 - C64 ROM Type Data - Unknown\n"
                "                Length:     0 bytes\n"
                "                  Flag:  None\n"
                "           Pilot pulse:     1 T-States, length:     1 pulses\n"
                "           Sync pulses:     1 &     1 T-States\n"
                "          Bit-0 pulses:     1 &     1 T-States\n"
                "          Bit-1 pulses:     1 &     1 T-States\n"
                "        Last byte used:     0 bits\n"
                "         Byte XOR Type: 1 XOR all bits\n"
                "    Finish Byte pulses:   256 &     0 T-States\n"
                "    Finish Data pulses:     0 &     0 T-States\n"
                "   Trailing Tone pulse:  None\n"
                "             Endianess:   LSb\n"
                "     Pause after block:     0 milliseconds\n\n"
                "     First: None, Last: None, Len: 0\n\n");
}

// Each pure-tone entry counts 4 lines (3 pieces, the last ending in an empty line): from the
// count of 3 the page is full before the last piece of the fifth entry.
TEST(RlmdeckListing, EntriesCountTheirLinesForPaging) {
  // Starting at 3, four entries bring the count to 3 + 4 * 4 = 19, and the first two pieces of the
  // fifth make it 21. The prompt then falls inside that entry. The six lines left after it are too
  // few to fill another page.
  RlmImageBuilder image;
  for (int i = 0; i < 6; ++i) image.PureTone(2168, 100);
  std::string out = Deck({"/info", "/p"}, image.str(), "  ");
  EXPECT_NE(out.find("Block   5 (   1E):  12 - Pure Tone\n"
                     "          Pulse length:  2168 T-States\n"
                     "scroll?\n\n"
                     "           Tone length:   100 pulses\n\n"),
            std::string::npos)
      << out;
  // Equal first and last positions mean there is no second prompt. The check relies on the one
  // before it, because two failed searches would also compare equal.
  EXPECT_EQ(out.find("scroll?"), out.rfind("scroll?"));
}

// Fields that would divide by 0 show 0: a 1-bit pulse of 0 T-states, 0 T-states per sample.
TEST(RlmdeckListing, ZeroDivisorsShowZero) {
  // Both blocks have no data, so the zero fields alone decide the texts. The first takes 1 + 18 =
  // 19 bytes from 0xA, which gives the second its offset of 0x1D.
  std::string image = RlmImageBuilder()
                          .Block(0x11, Le2(2168) + Le2(667) + Le2(735) + Le2(855) + Le2(0) + Le2(0) + Le1(8) + Le2(0) + Le3(0))
                          .Block(0x15, Le2(0) + Le2(0) + Le1(8) + Le3(0))
                          .str();
  std::string out = Deck({"/one"}, image);
  EXPECT_NE(out.find("  1-    A:    --------------------  Length:     0   Speed:   0% ,Pause: 0.000s\n"
                     "  2-   1D:    Direct Recording      Length:     0  Original Freq.:     0 Hz\n"),
            std::string::npos)
      << out;
  // The extensive report prints the frequency through its own text, so the zero case is checked
  // there too.
  EXPECT_NE(Deck({"/info"}, image).find("    Original Frequency:     0 T-States/Sample (    0 Hz)\n"), std::string::npos);
}

// After a hardware info block names an Amstrad CPC, custom data shows no checksum line; the
// standard data block keeps it.
TEST(RlmdeckListing, NoChecksumForCustomDataOfACpcTape) {
  // The flag and the checksum make this 5 bytes, the length written by hand as Le3(5) below; the
  // two must change together. The checksum is 0x16 ^ 0x61 ^ 0x62 ^ 0x63 = 0x76, or 118.
  const std::string data = WithFlagAndChecksum(0x16, "abc");
  const std::string custom =
      Le2(2168) + Le2(667) + Le2(735) + Le2(855) + Le2(1710) + Le2(10) + Le1(8) + Le2(0) + Le3(5) + data;
  // The same custom block stands before and after the hardware info, so the test shows that the
  // information acts from its place in the file onward and not on the blocks already listed.
  std::string image = RlmImageBuilder().Block(0x11, custom).HardwareInfo({{0, 21, 1}}).Block(0x11, custom).Standard(0, data).str();
  std::string out = Deck({"/info"}, image);
  const std::string checksum = "              CheckSum:   118 ($76) - OK\n";
  // The entry headings serve as cut marks. The first slice covers blocks 1 and 2, the second block
  // 3 alone, and the last runs from block 4 to the end.
  size_t first = out.find("Block   1 ("), third = out.find("Block   3 ("), fourth = out.find("Block   4 (");
  // The test has to stop here if the entry is absent, because substr throws when its start is
  // npos.
  ASSERT_NE(fourth, std::string::npos) << out;
  EXPECT_NE(out.substr(first, third - first).find(checksum), std::string::npos) << out;
  // This looks for the bare label, so a checksum line with any value or verdict fails the test.
  EXPECT_EQ(out.substr(third, fourth - third).find("CheckSum"), std::string::npos) << out;
  EXPECT_NE(out.substr(fourth).find(checksum), std::string::npos) << out;
}

// The display of a conversion: prefixes, the lines of a group collapsed, and the lines the
// flow-control blocks print only while they are followed.
TEST(RlmdeckListing, ConversionDisplay) {
  // The select block's length of 8 is 1 count byte + 2 offset bytes + 1 length byte + the 4
  // letters of "side". Its offset of 2 leads from block 8 to block 10, past the stop command in
  // block 9.
  std::string image = RlmImageBuilder()
                          .Standard(0, ZxHeaderData(0, "prog"))
                          .Group("loader")
                          .PureTone(2168, 2)
                          .GroupEnd()
                          .Block(0x24, Le2(2))
                          .PureTone(100, 1)
                          .Block(0x25, "")
                          .Block(0x28, Le2(8) + Le1(1) + Le2(2) + Le1(4) + "side")
                          .Pause(0)
                          .Block(0x2A, Le4(0))
                          .str();
  // The "1" on standard input answers the selection. The loop of 2 shows block 6 twice: its end
  // first reports 1 pass to go, then "Finished". Blocks 3 and 4 stay hidden in the collapsed
  // group, and block 9 is missing because the selection jumps over it.
  EXPECT_EQ(Deck({"/voc"}, image, "1"),
            kBanner + "\nRilmar file revision 1.13\nNumber of Blocks: 10\n" +
                "\nCreating .VOC file using 30303 Hz frequency.\n\n"
                "Block   1:    Program : prog        Length:    19  Normal Speed ,Pause: 0.000s\n"
                "Block   2:    Group: loader\n"
                "Block   5:    Loop Start, Counter: 2\n"
                "Block   6:    Pure Tone             Length:     1\n"
                "Block   7:    Loop End, Still To Go 1 Time(s)!\n"
                "Block   6:    Pure Tone             Length:     1\n"
                "Block   7:    Loop End, Finished\n"
                "Block   8:    Select :\n"
                "    1 : side\n"
                ">> Press the number!\n"
                "Block  10:    Stop the tape in 48k mode!\n");
}

}  // namespace
