/*
 * Turns a VOC file into runs of equal samples and builds the runs a test expects. ParseVoc walks
 * the blocks once from the end of the header, throws through Fault at the first departure from the
 * expected layout, and keeps the opening block's samples apart from the continuation samples.
 * ToRuns then collapses the latter. RunList and SquareWave merge equal neighbours by the same
 * rule, so both sides have one form and compare run by run.
 */
#include "support/voc_runs.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/run_program.h"

std::ostream& operator<<(std::ostream& os, const VocRun& run) {
  return os << "{0x" << std::hex << run.level << std::dec << " x" << run.count << "}";
}

namespace {

// Reads a little-endian number from its highest byte down. The caller must first make sure that
// `at + n` lies inside `b`.
uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

[[noreturn]] void Fault(const std::string& what, size_t at) {
  std::ostringstream os;
  os << "VOC file: " << what << " at offset " << at;
  throw std::runtime_error(os.str());
}

}  // namespace

VocContent ParseVoc(const std::string& bytes) {
  static const char kMagic[] = "Creative Voice File\x1A";
  // The size test comes first, so the 20-byte compare and the field reads below stay inside the
  // string.
  if (bytes.size() < 26 || std::memcmp(bytes.data(), kMagic, 20) != 0) Fault("bad header", 0);
  if (Le(bytes, 20, 2) != 26 || Le(bytes, 22, 2) != 0x010A || Le(bytes, 24, 2) != 0x1129)
    Fault("bad header fields", 20);

  VocContent voc;
  size_t pos = 26;
  bool first = true;
  while (true) {
    // A block that ends exactly at the end of the file lands here: the loop ends only at a
    // terminator or by throwing.
    if (pos >= bytes.size()) Fault("missing terminator", pos);
    int type = static_cast<uint8_t>(bytes[pos]);
    if (type == 0) {
      // Our writer ends with a type-0 byte and three zero bytes.
      if (pos + 4 != bytes.size() || Le(bytes, pos + 1, 3) != 0) Fault("bad terminator", pos);
      voc.terminated = true;
      break;
    }
    if (pos + 4 > bytes.size()) Fault("truncated block header", pos);
    uint32_t len = Le(bytes, pos + 1, 3);
    size_t body = pos + 4;
    if (body + len > bytes.size()) Fault("truncated block", pos);
    if (first) {
      voc.opening_type = type;
      if (type == 1) {
        if (len < 2) Fault("short type-1 block", pos);
        int tc = static_cast<uint8_t>(bytes[body]);
        // The divisor runs from 1 to 256, so it is never 0; time constant 0xA5 (165) gives 1000000
        // / 91 = 10989.
        voc.freq = 1000000 / (256 - tc);
        // The first two body bytes are fields, not samples; a length of exactly 2 leaves `opening`
        // empty.
        voc.opening.assign(bytes.begin() + static_cast<long>(body + 2), bytes.begin() + static_cast<long>(body + len));
      } else if (type == 9) {
        if (len < 12) Fault("short type-9 block", pos);
        voc.freq = static_cast<int>(Le(bytes, body, 4));
        voc.opening.assign(bytes.begin() + static_cast<long>(body + 12), bytes.begin() + static_cast<long>(body + len));
      } else {
        Fault("opening block is neither type 1 nor type 9", pos);
      }
      first = false;
    } else {
      if (type != 2) Fault("block after the opening one is not a continuation", pos);
      // A type-2 body has no fields of its own, so its length is its sample count, and an empty
      // block is recorded as 0.
      voc.block_counts.push_back(len);
      voc.samples.insert(voc.samples.end(), bytes.begin() + static_cast<long>(body),
                         bytes.begin() + static_cast<long>(body + len));
    }
    pos = body + len;
  }
  return voc;
}

std::vector<VocRun> ToRuns(const std::vector<uint8_t>& samples) {
  std::vector<VocRun> runs;
  for (uint8_t s : samples) {
    if (!runs.empty() && runs.back().level == s)
      ++runs.back().count;
    else
      runs.push_back({s, 1});
  }
  return runs;
}

std::vector<VocRun> ReadVocRuns(const std::string& path) { return ToRuns(ParseVoc(ReadFileBytes(path)).samples); }

RunList& RunList::Add(int level, int64_t count) {
  // Dropping empty runs before the merge keeps neighbours different: (0x10, 5), (0xF0, 0), (0x10,
  // 3) becomes one run of 8.
  if (count <= 0) return *this;
  if (!runs_.empty() && runs_.back().level == level)
    runs_.back().count += count;
  else
    runs_.push_back({level, count});
  return *this;
}

RunList& RunList::Append(const RunList& other) {
  // Going through Add merges the two runs at the seam when their levels match.
  for (const VocRun& r : other.runs_) Add(r.level, r.count);
  return *this;
}

int64_t RunList::total() const {
  int64_t n = 0;
  for (const VocRun& r : runs_) n += r.count;
  return n;
}

SquareWave& SquareWave::Pulse(int64_t n) {
  runs_.Add(level_, n);
  // Any level other than 0x10 flips to 0x10, so after SetLevel(0) the second pulse is low, not
  // high.
  level_ = level_ == 0x10 ? 0xF0 : 0x10;
  return *this;
}

SquareWave& SquareWave::C64Pulse(int64_t n) { return Pulse(n).Pulse(n); }

SquareWave& SquareWave::Hold(int64_t n) {
  runs_.Add(level_, n);
  return *this;
}

SquareWave& SquareWave::SetLevel(int level) {
  level_ = level;
  return *this;
}
