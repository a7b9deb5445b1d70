// The TAP writer's batched append (PutTapBytes, a long run straight to the temporary file)
// against the plain one of a byte at a time (PutTapByte), through the finished files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/formats/tap_file.h"
#include "support/fast_path_inputs.h"
#include "support/run_program.h"

using fastpath::MixedBytes;
using fastpath::Random;

namespace {

// The TAP file of `bytes` appended in pieces of the lengths `pieces` (repeated; a piece of
// length 1 through PutTapByte when `single_ones`), or byte by byte when `pieces` is empty.
std::string Written(const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces, bool single_ones) {
  TempDir dir;
  const std::string fout = dir.File("out.tap");
  {
    TapWriter w;
    CreateTapOutput(w, fout);
    for (size_t at = 0, k = 0; at < bytes.size() || (k == 0 && !pieces.empty()); ++k) {
      if (pieces.empty()) {
        PutTapByte(w, bytes[at++]);
        continue;
      }
      const size_t n = std::min(pieces[k % pieces.size()], bytes.size() - at);
      if (n == 1 && single_ones)
        PutTapByte(w, bytes[at]);
      else
        PutTapBytes(w, bytes.data() + at, n);
      at += n;
      if (bytes.empty()) break;
    }
    EXPECT_EQ(static_cast<size_t>(w.wlen), bytes.size());
    FinishTap(w);
  }
  return ReadFileBytes(fout);
}

}  // namespace

TEST(FastPathTapWriter, BatchesWriteTheBytesOneByOneWould) {
  const std::vector<std::vector<size_t>> cuttings{
      {0, 1},         {1},          {7, 8, 9},          {16383},     {16384},    {16385},
      {16383, 1, 1},  {100000},     {0, 16384, 0, 2},   {65535},     {3, 32768, 5}, {511, 512, 513}};
  for (size_t len : {size_t{0}, size_t{1}, size_t{16383}, size_t{16384}, size_t{16385}, size_t{32768},
                     size_t{49153}, size_t{65535}, size_t{3 * 65535 + 1}}) {
    const std::vector<uint8_t> bytes = MixedBytes(len);
    const std::string plain = Written(bytes, {}, false);
    for (size_t k = 0; k < cuttings.size(); ++k) {
      for (bool single_ones : {false, true}) {
        const std::string fast = Written(bytes, cuttings[k], single_ones);
        ASSERT_TRUE(fast == plain) << len << " bytes in cutting " << k << " single ones " << single_ones << ": "
                                   << fast.size() << " bytes instead of " << plain.size();
      }
    }
  }
}
