#include "shared/files/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "shared/files/in_file.h"

namespace {

// A pipe that carries a whole input is read in pieces of up to 1 MiB rather than of its usual
// 64 KiB, which spares most of the switches between its writer and the reader. Only a hint: a
// pipe that cannot grow, and what is no pipe, stay as they are.
void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
  (void)fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

}  // namespace

InputBytes::~InputBytes() {
  if (own_fd_ && fd_ >= 0) close(fd_);
}

InputBytes& InputBytes::operator=(InputBytes&& other) noexcept {
  if (this == &other) return *this;
  if (own_fd_ && fd_ >= 0) close(fd_);
  fd_ = std::exchange(other.fd_, -1);
  own_fd_ = std::exchange(other.own_fd_, false);
  regular_ = std::exchange(other.regular_, false);
  at_end_ = std::exchange(other.at_end_, false);
  next_ = std::exchange(other.next_, 0);
  ahead_ = std::move(other.ahead_);
  other.ahead_.clear();
  ahead_pos_ = std::exchange(other.ahead_pos_, 0);
  file_size_ = std::exchange(other.file_size_, 0);
  head_len_ = std::exchange(other.head_len_, 0);
  std::memcpy(head_, other.head_, sizeof head_);
  buf_ = std::move(other.buf_);
  other.buf_.clear();
  map_ = std::move(other.map_);
  return *this;
}

int InputBytes::Open(const std::string& name) {
  if (own_fd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  own_fd_ = regular_ = at_end_ = false;
  file_size_ = 0;
  head_len_ = 0;
  next_ = 0;
  ahead_.clear();
  ahead_pos_ = 0;
  buf_.clear();
  map_.Reset();
  if (IsStandardStream(name)) {
    fd_ = STDIN_FILENO;
    own_fd_ = false;
    // Standard input is read from where it stands, whatever it is.
    regular_ = false;
    return kInputLoaded;
  }
  // Known before open: a missing name or a folder is reported at once, and a regular file never
  // waits; only a pipe without its writer blocks in open.
  struct stat st {};
  if (stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return kInputNotFound;
  fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return kInputNotFound;
  own_fd_ = true;
  if (fstat(fd_, &st) != 0) return kInputNotFound;
  regular_ = S_ISREG(st.st_mode);
  file_size_ = regular_ ? static_cast<int64_t>(st.st_size) : 0;
  return kInputLoaded;
}

bool InputBytes::ReadStream(size_t want) {
  constexpr size_t kStep = size_t{1} << 20;
  if (want > kStep) WidenPipe(fd_);
  while (!at_end_ && buf_.size() < want) {
    const size_t have = buf_.size();
    const size_t room = std::min(kStep, want - have);
    try {
      // Doubled as it grows, but never beyond what the reader takes.
      if (buf_.capacity() < have + room)
        buf_.reserve(std::min(want, std::max(have + room, 2 * buf_.capacity())));
      buf_.resize(have + room);
    } catch (const std::bad_alloc&) {
      buf_.resize(have);
      return false;
    } catch (const std::length_error&) {
      buf_.resize(have);
      return false;
    }
    ssize_t got;
    do {
      got = read(fd_, buf_.data() + have, room);
    } while (got < 0 && errno == EINTR);
    buf_.resize(have + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) at_end_ = true;  // a failed read ends the input like its end
  }
  return true;
}

ByteSpan InputBytes::Head(size_t n) {
  if (regular_) {
    n = std::min(n, sizeof head_);
    const ssize_t got = fd_ >= 0 ? pread(fd_, head_, n, 0) : -1;
    head_len_ = got > 0 ? static_cast<size_t>(got) : 0;
    return {head_, head_len_};
  }
  ReadStream(n);
  return {buf_.data(), std::min(n, buf_.size())};
}

int InputBytes::Load(bool map) {
  const int res = LoadAtMost(kMaxStreamBytes, map);
  return res == kInputTooLong ? kInputNoMemory : res;
}

int InputBytes::LoadAtMost(uint64_t limit, bool map) {
  if (!regular_) {
    // One byte past the limit tells a stream that holds more from one that ends there.
    if (!ReadStream(limit >= SIZE_MAX ? SIZE_MAX : static_cast<size_t>(limit) + 1))
      return kInputNoMemory;
    return buf_.size() > limit ? kInputTooLong : kInputLoaded;
  }
  map_.Reset();
  const size_t n = static_cast<size_t>(file_size_);
  if (map && map_.MapDescriptor(fd_, n)) return kInputLoaded;
  try {
    SizeInputBuffer(buf_, n);
  } catch (const std::bad_alloc&) {
    return kInputNoMemory;
  } catch (const std::length_error&) {
    return kInputNoMemory;
  }
  // One read for the whole file where the system takes it; a file cut meanwhile gives less.
  size_t have = 0;
  while (have < n) {
    const ssize_t got = pread(fd_, buf_.data() + have, n - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  buf_.resize(have);
  return kInputLoaded;
}

size_t InputBytes::ReadAt(uint64_t offset, void* buf, size_t n) {
  if (!regular_) {
    if (offset >= buf_.size()) return 0;
    n = std::min<size_t>(n, buf_.size() - offset);
    std::memcpy(buf, buf_.data() + offset, n);
    return n;
  }
  size_t have = 0;
  while (have < n) {
    const ssize_t got = pread(fd_, static_cast<char*>(buf) + have, n - have,
                              static_cast<off_t>(offset + have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  return have;
}

size_t InputBytes::ReadNext(void* buf, size_t n) {
  if (regular_ || fd_ < 0) return 0;
  if (next_ == 0) WidenPipe(fd_);
  // Small reads (a block header) are served from a read-ahead piece, large ones go straight
  // into `buf`.
  constexpr size_t kAhead = size_t{1} << 16;
  uint8_t* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  auto serve = [&](const uint8_t* from, size_t avail) {
    const size_t k = std::min(n - done, avail);
    if (out != nullptr && k != 0) std::memcpy(out + done, from, k);
    done += k;
    return k;
  };
  // The bytes Head took come first, then those read ahead.
  if (next_ < buf_.size()) serve(buf_.data() + next_, buf_.size() - static_cast<size_t>(next_));
  ahead_pos_ += serve(ahead_.data() + ahead_pos_, ahead_.size() - ahead_pos_);
  while (done < n && !at_end_) {
    const bool direct = out != nullptr && n - done >= kAhead;
    if (!direct) ahead_.resize(kAhead);
    uint8_t* to = direct ? out + done : ahead_.data();
    const size_t room = direct ? n - done : kAhead;
    ssize_t got;
    do {
      got = read(fd_, to, room);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      at_end_ = true;  // a failed read ends the input like its end
      ahead_.clear();
      ahead_pos_ = 0;
      break;
    }
    if (direct) {
      done += static_cast<size_t>(got);
    } else {
      ahead_.resize(static_cast<size_t>(got));
      ahead_pos_ = serve(ahead_.data(), ahead_.size());
    }
  }
  next_ += done;
  return done;
}

ByteSpan InputBytes::bytes() const {
  if (mapped()) return {map_.data(), map_.size()};
  return {buf_.data(), buf_.size()};
}

std::vector<uint8_t> InputBytes::TakeBuffer() { return std::move(buf_); }

int LoadInput(InputBytes& in, const std::string& name, std::string_view magic, bool map) {
  if (const int res = in.Open(name); res != kInputLoaded) return res;
  if (!magic.empty()) {
    const ByteSpan head = in.Head(magic.size());
    if (head.length < magic.size() || std::memcmp(head.data, magic.data(), magic.size()) != 0)
      return kInputWrongKind;
  }
  return in.Load(map);
}
