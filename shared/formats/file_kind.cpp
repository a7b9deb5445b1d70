#include "shared/formats/file_kind.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "shared/formats/byte_fields.h"
#include "shared/formats/rlm_image.h"
#include "shared/formats/tap_file.h"
#include "shared/formats/voc_reader.h"

namespace {

// True when `head` starts with the bytes of `sig`.
bool StartsWith(ByteSpan head, std::string_view sig) {
  return head.length >= sig.size() && std::memcmp(head.data, sig.data(), sig.size()) == 0;
}

// True when `head` holds a 12-byte container header: `form` (one of `forms`) at 0, a length,
// and `type` (one of `types`) at 8.
bool IsContainer(ByteSpan head, std::initializer_list<std::string_view> forms,
                 std::initializer_list<std::string_view> types) {
  if (head.length < 12) return false;
  bool form = false, type = false;
  for (std::string_view f : forms) form = form || std::memcmp(head.data, f.data(), 4) == 0;
  for (std::string_view t : types) type = type || std::memcmp(head.data + 8, t.data(), 4) == 0;
  return form && type;
}

// The first "fmt " chunk among the chunks of the WAV file whose start is `head`, when it is
// whole and at least kWavFormatBytes long within `head`; nothing once a chunk runs past it.
std::optional<WavFormat> FindWavFormat(ByteSpan head, bool big_endian) {
  uint64_t at = 12;
  while (at + kChunkHeaderBytes <= head.length) {
    const ChunkHeader chunk = ReadChunkHeader(head.data + at, big_endian);
    if (IsChunk(chunk, "fmt ")) {
      if (chunk.length < kWavFormatBytes || at + kChunkHeaderBytes + kWavFormatBytes > head.length)
        return std::nullopt;
      return ReadWavFormat(head.data + at + kChunkHeaderBytes, kWavFormatBytes, big_endian);
    }
    at = NextChunkAt(at, chunk.length);
  }
  return std::nullopt;
}

FileSniff SniffWav(ByteSpan head) {
  FileSniff s;
  s.kind = FileKind::kWav;
  if (StartsWith(head, "RIFX")) s.container = WavContainer::kRifx;
  if (StartsWith(head, "RF64")) s.container = WavContainer::kRf64;
  s.big_endian = s.container == WavContainer::kRifx;
  s.format = FindWavFormat(head, s.big_endian);
  return s;
}

}  // namespace

FileSniff SniffFile(ByteSpan head) {
  FileSniff s;
  if (StartsWith(head, {kVocMagic, sizeof kVocMagic - 1})) {
    s.kind = FileKind::kVoc;
  } else if (IsTapSignature(head)) {
    s.kind = FileKind::kTap;
  } else if (StartsWith(head, kRlmMagic)) {
    s.kind = FileKind::kRlm;
  } else if (StartsWith(head, "fLaC")) {
    s.kind = FileKind::kFlac;
  } else if (IsContainer(head, {"RIFF", "RIFX", "RF64"}, {"WAVE"})) {
    s = SniffWav(head);
  } else if (IsContainer(head, {"FORM"}, {"AIFF", "AIFC"})) {
    s.kind = FileKind::kAiff;
    s.big_endian = true;
  }
  return s;
}

ChunkHeader ReadChunkHeader(const uint8_t* p, bool big_endian) {
  return {p, big_endian ? Get4Big(p + 4) : Get4u(p + 4)};
}

bool IsChunk(const ChunkHeader& chunk, const char* id) { return std::memcmp(chunk.id, id, 4) == 0; }

WavFormat ReadWavFormat(const uint8_t* body, size_t len, bool big_endian) {
  const auto field2 = [&](size_t at) {
    return big_endian ? Get2Big(body + at) : static_cast<uint32_t>(Get2(body + at));
  };
  WavFormat f;
  f.tag = field2(0);
  f.channels = field2(2);
  f.block_align = field2(12);
  if (len >= kWavFormatBytes) f.bits = field2(14);
  return f;
}
