#include "shared/formats/output_guard.h"

#include <sys/stat.h>

#include <cstdio>

#include "shared/files/in_file.h"
#include "shared/files/input_bytes.h"
#include "shared/files/out_file.h"
#include "shared/formats/file_kind.h"
#include "shared/run/console_out.h"
#include "shared/run/error.h"
#include "shared/run/std_streams.h"

namespace {

// The start of a file read to judge it: room for a WAV header with a few chunks before "fmt ".
constexpr size_t kHeadBytes = 4096;

// A RIFF WAVE file whose "fmt " chunk says PCM, one channel, 8 bits.
bool IsByteMonoWav(const FileSniff& s) {
  return s.kind == FileKind::kWav && s.container == WavContainer::kRiff && s.format &&
         s.format->tag == 1 && s.format->channels == 1 && s.format->bits == 8;
}

const char* KindText(OutputKind kind) {
  switch (kind) {
    case OutputKind::kSound:
      return "a VOC or 8-bit mono WAV file";
    case OutputKind::kTap:
      return "a C64 TAP file";
    case OutputKind::kRlm:
      return "an RLM image";
  }
  return "";
}

}  // namespace

bool HoldsOutputKind(const uint8_t* head, size_t len, OutputKind kind) {
  const FileSniff s = SniffFile({head, len});
  switch (kind) {
    case OutputKind::kSound:
      return s.kind == FileKind::kVoc || IsByteMonoWav(s);
    case OutputKind::kTap:
      return s.kind == FileKind::kTap;
    case OutputKind::kRlm:
      return s.kind == FileKind::kRlm;
  }
  return false;
}

void GuardOutput(const std::string& out, bool derived, OutputKind kind, bool replace) {
  RefuseLinkLoop(out);
  // Standard output by any of its names (a name of the descriptor leads, once the console
  // moved, to standard error): no file of the user's.
  if (NamesStandardOutput(out)) return;
  NoteOutputIfFree(out);
  if (replace) return;
  struct stat st {};
  if (derived && lstat(out.c_str(), &st) == 0)
    Error("Output file " + out + " exists: name the output or give /y to replace it");
  if (stat(out.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  FilePtr fh = OpenInputFile(out);
  // A file that cannot be read cannot be judged; creating it reports what is wrong.
  if (!fh) return;
  uint8_t head[kHeadBytes];
  const size_t got = std::fread(head, 1, sizeof head, fh.get());
  if (!HoldsOutputKind(head, got, kind))
    Error("Output file " + out + " is not " + KindText(kind) + ": give /y to replace it");
}

void RefuseUnusableNames(const std::string& input, const std::string& output) {
  RefuseClosedStandardStreams(input, output);
  RefuseLinkLoop(output);
}

void RequireNamedOutput(const std::string& input, bool derived) {
  if (derived && IsStandardStream(input)) Error("Name the output file when the input is standard input");
}

void CheckOutput(const std::string& input, const std::string& out, bool derived, OutputKind kind,
                 bool replace) {
  RequireNamedOutput(input, derived);
  RefuseSameFile(input, out);
  GuardOutput(out, derived, kind, replace);
}
