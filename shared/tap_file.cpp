#include "shared/tap_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>

#include "shared/error.h"
#include "shared/helpers.h"
#include "shared/in_file.h"

const uint8_t tapbuf[16] = {'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W', 0, 0, 0, 0};

namespace {

constexpr char kSignature[] = "C64-TAPE-RAW";
constexpr size_t kSignatureLen = 12;

// Opens `name` for reading and writing only if it does not exist yet; a link at that name
// counts as existing. Returns nullptr with errno set on failure.
std::FILE* CreateExclusive(const std::string& name) {
  int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* fh = fdopen(fd, "w+b");
  if (!fh) {
    int saved = errno;
    close(fd);
    unlink(name.c_str());
    errno = saved;
  }
  return fh;
}

// Creates a fresh file named `base` + ".XXXXXX" (six random characters) in the same folder.
std::FILE* CreateUnique(const std::string& base, std::string& name) {
  std::string templ = base + ".XXXXXX";
  int fd = mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* fh = fdopen(fd, "w+b");
  if (!fh) {
    close(fd);
    unlink(templ.c_str());
    return nullptr;
  }
  name = templ;
  return fh;
}

// Writes `a` and then `b` (`alen` and `blen` bytes) to the temporary file's descriptor itself,
// in one call where the kernel takes them whole: the pieces are large already, and a stream's
// small buffer would only split them into more and smaller writes. Nothing goes through the
// stream's buffer, so the stream reads the file back as written.
void WriteTemp2(TapWriter& w, const void* a, size_t alen, const void* b, size_t blen) {
  const int fd = fileno(w.tfh);
  iovec v[2] = {{const_cast<void*>(a), alen}, {const_cast<void*>(b), blen}};
  iovec* next = v[0].iov_len != 0 ? v : v + 1;
  int count = static_cast<int>(v + 2 - next);
  while (count != 0 && next->iov_len != 0) {
    const ssize_t put = writev(fd, next, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Error("Could not write file " + w.ftmp + " !");
    // Step over what went out; a piece written in part continues where it stopped.
    size_t done = static_cast<size_t>(put);
    while (count != 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count != 0) {
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}

void WriteTemp(TapWriter& w, const void* data, size_t len) { WriteTemp2(w, data, len, nullptr, 0); }

// The temporary file goes to the output in pieces of this size through the stream.
constexpr size_t kCopyPiece = size_t{1} << 20;

// The bytes of `total` bytes handed to the stream in pieces of kCopyPiece that the stream
// passes on to the kernel before it is closed, when `pending` bytes wait in its buffer of
// `bufsize` bytes: a piece that fits stays in the buffer; one that does not fills and
// writes the buffer, writes whole buffer lengths of the rest directly and keeps the tail.
uint64_t WrittenBeforeClose(uint64_t total, uint64_t pending, uint64_t bufsize) {
  uint64_t written = 0;
  for (uint64_t done = 0; done < total;) {
    uint64_t piece = total - done < kCopyPiece ? total - done : kCopyPiece;
    done += piece;
    if (piece <= bufsize - pending) {
      pending += piece;
      continue;
    }
    piece -= bufsize - pending;
    written += bufsize + (piece - piece % bufsize);
    pending = piece % bufsize;
  }
  return written;
}

// Copies the start of the temporary file to the output's current position inside the
// kernel, so that the pulse bytes are not read into the program and written out again.
// It copies just what the stream would have written before the output is closed (the rest
// stays for the stream, so the last bytes still go out after the temporary file is deleted,
// as they always did: a nearly full disk fails at the same byte either way). Returns the
// bytes copied; a failure to write them is the output's write error, as the stream's is.
off_t CopyInKernel(TapWriter& w) {
  std::FILE* out = w.ofh.stream();
  if (!out) return 0;
  const int in_fd = fileno(w.tfh), out_fd = fileno(out);
  struct stat st {};
  if (fstat(in_fd, &st) != 0 || st.st_size <= 0) return 0;
  const uint64_t pending = __fpending(out), bufsize = __fbufsize(out);
  if (bufsize == 0 || pending > bufsize) return 0;
  const uint64_t written = WrittenBeforeClose(static_cast<uint64_t>(st.st_size), pending, bufsize);
  if (written <= pending) return 0;
  // The stream drops what it could not write: its failure is the output's write error now.
  if (std::fflush(out) != 0) Error("Could not write file " + w.ofh.name() + " !");
  const off_t want = static_cast<off_t>(written - pending);
  constexpr size_t kPiece = size_t{1} << 25;
  // The temporary file keeps its blocks until it is deleted: freeing the copied part early
  // would let an output on a nearly full disk grow into that space.
  off_t in_pos = 0;
  while (in_pos < want) {
    const size_t ask = static_cast<size_t>(std::min<off_t>(want - in_pos, kPiece));
    const ssize_t got = copy_file_range(in_fd, &in_pos, out_fd, nullptr, ask, 0);
    if (got <= 0) break;
  }
  // Where the kernel cannot copy (not regular files, different file systems, an old kernel,
  // a full disk) the same part goes through a buffer, so that the output's bytes before its
  // close, and the byte at which a write fails, do not depend on how they were copied.
  std::vector<uint8_t> piece;
  while (in_pos < want) {
    piece.resize(static_cast<size_t>(std::min<off_t>(want - in_pos, kCopyPiece)));
    const ssize_t got = pread(in_fd, piece.data(), piece.size(), in_pos);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) Error("Could not read file " + w.ftmp + " !");
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = write(out_fd, piece.data() + put, static_cast<size_t>(got - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Error("Could not write file " + w.ofh.name() + " !");
      put += n;
    }
    in_pos += got;
  }
  return in_pos;
}

}  // namespace

int LoadTAP(const std::string& filename, std::vector<uint8_t>& pulses, uint64_t max_pulses) {
  FilePtr in = OpenInputFile(filename);
  if (!in) return 1;
  int64_t flen = FileLength(in.get());
  if (flen < kTapHeaderLen) return 3;
  uint8_t head[kTapHeaderLen];
  if (std::fread(head, 1, sizeof head, in.get()) != sizeof head) return 3;
  if (std::memcmp(head, kSignature, kSignatureLen) != 0) return 3;
  if (static_cast<uint64_t>(flen - kTapHeaderLen) > max_pulses)
    InputTooLong(filename, static_cast<long long>(max_pulses), "pulse bytes");
  try {
    SizeInputBuffer(pulses, static_cast<size_t>(flen - kTapHeaderLen));
  } catch (const std::bad_alloc&) {
    return 2;
  }
  size_t got = std::fread(pulses.data(), 1, pulses.size(), in.get());
  pulses.resize(got);
  return 0;
}

TapWriter::~TapWriter() {
  if (tfh) {
    std::fclose(tfh);
    unlink(ftmp.c_str());
  }
}

void OpenTapTemp(TapWriter& w, const std::string& fout, const std::string& ext,
                 const std::string& finp) {
  std::string name = fout;
  ChangeFileExtension(name, ext);
  std::FILE* fh = nullptr;
  bool taken = name == fout || name == finp;
  if (!taken) {
    fh = CreateExclusive(name);
    if (!fh && errno != EEXIST) Error("Could not create file " + name + " !");
    taken = fh == nullptr;
  }
  std::string used = name;
  if (taken) {
    fh = CreateUnique(name, used);
    if (!fh) Error("Could not create file " + name + " !");
  }
  w.tfh = fh;
  w.ftmp = used;
  w.bufpos = 0;
  w.wlen = 0;
}

void CreateTapOutput(TapWriter& w, const std::string& fout) {
  w.ofh.Create(fout);
  w.ofh.Write(tapbuf, sizeof tapbuf);
}

void FlushTapBuffer(TapWriter& w) {
  WriteTemp(w, w.filebuf.data(), static_cast<size_t>(w.bufpos));
  w.bufpos = 0;
}

void PutTapBytes(TapWriter& w, const uint8_t* data, size_t n) {
  w.wlen = static_cast<int32_t>(static_cast<uint32_t>(w.wlen) + static_cast<uint32_t>(n));
  const size_t pos = static_cast<size_t>(w.bufpos);
  if (pos + n < static_cast<size_t>(kTapBufLen)) {
    if (n != 0) std::memcpy(w.filebuf.data() + pos, data, n);
    w.bufpos = static_cast<int>(pos + n);
    return;
  }
  // The buffered bytes and the run go out together.
  WriteTemp2(w, w.filebuf.data(), pos, data, n);
  w.bufpos = 0;
}

void FinishTap(TapWriter& w, const std::string& fout) {
  WriteTemp(w, w.filebuf.data(), static_cast<size_t>(w.bufpos));
  w.bufpos = 0;
  if (std::fflush(w.tfh) != 0) Error("Could not write file " + w.ftmp + " !");
  if (!w.ofh.IsOpen()) CreateTapOutput(w, fout);
  uint8_t len[4];
  Put4(len, w.wlen);
  w.ofh.Write(len, sizeof len);
  // Read back through the same handle: the name could have been replaced meanwhile.
  if (std::fseek(w.tfh, 0, SEEK_SET) != 0) Error("Could not read file " + w.ftmp + " !");
  const off_t copied = CopyInKernel(w);
  if (copied != 0 && fseeko(w.tfh, copied, SEEK_SET) != 0)
    Error("Could not read file " + w.ftmp + " !");
  // Whatever the kernel did not copy goes through the program.
  // Large pieces: the temporary file can be far larger than the input.
  std::vector<uint8_t> piece(kCopyPiece);
  for (;;) {
    size_t got = std::fread(piece.data(), 1, piece.size(), w.tfh);
    w.ofh.Write(piece.data(), got);
    if (got < piece.size()) break;
  }
  if (std::ferror(w.tfh)) Error("Could not read file " + w.ftmp + " !");
  std::fclose(w.tfh);
  w.tfh = nullptr;
  unlink(w.ftmp.c_str());
  w.ofh.Close();
}
