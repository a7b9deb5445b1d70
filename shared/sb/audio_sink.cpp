#include "shared/sb/audio_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shared/wav_writer.h"

namespace {

class NullSink : public AudioSink {
 public:
  bool RealTime() const override { return false; }
  void Start(int) override {}
  void Write(const uint8_t*, size_t, const std::atomic<bool>&) override {}
  void Stop() override {}
};

// One WAV file for the whole run: every stretch the card plays is appended, so a capture holds
// all of it, across stops and restarts of the card. The header takes the rate of the first
// stretch and is kept up to date after every write, so the file is complete however the run ends.
class WavFileSink : public AudioSink {
 public:
  explicit WavFileSink(int fd) : fd_(fd) {}
  ~WavFileSink() override { close(fd_); }
  bool RealTime() const override { return false; }

  void Start(int rate) override {
    if (started_) return;
    started_ = true;
    rate_ = rate;
    WriteHeader();
  }

  void Write(const uint8_t* samples, size_t len, const std::atomic<bool>&) override {
    if (data_bytes_ + len > kMaxWavData) return;  // a WAV file cannot hold more
    if (::write(fd_, samples, len) == static_cast<ssize_t>(len)) data_bytes_ += len;
    WriteHeader();
  }
  void Stop() override {}

 private:
  void WriteHeader() {
    const auto h = WavHeader(static_cast<uint32_t>(rate_), static_cast<uint32_t>(data_bytes_));
    if (pwrite(fd_, h.data(), h.size(), 0) != static_cast<ssize_t>(h.size())) return;
    lseek(fd_, static_cast<off_t>(h.size() + data_bytes_), SEEK_SET);
  }
  int rate_ = 0;
  uint64_t data_bytes_ = 0;
  int fd_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<AudioSink> OpenAudioSink(const char* rlmaudio) {
  std::string value = rlmaudio ? rlmaudio : "";
  if (value.empty()) {
#ifdef RLM_HAVE_ALSA
    value = "alsa";
#else
    std::fprintf(stderr, "RLMAUDIO: built without ALSA; set RLMAUDIO to file:PATH or null\n");
    return nullptr;
#endif
  }
  if (value == "null") return std::make_unique<NullSink>();
  if (value == "alsa") return OpenAlsaSink("default");
  if (value.rfind("alsa:", 0) == 0) return OpenAlsaSink(value.substr(5));
  if (value.rfind("file:", 0) == 0 && value.size() > 5) {
    std::string path = value.substr(5);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      std::fprintf(stderr, "RLMAUDIO: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
      return nullptr;
    }
    return std::make_unique<WavFileSink>(fd);
  }
  std::fprintf(stderr, "RLMAUDIO: unknown sink \"%s\" (use alsa[:DEVICE], file:PATH or null)\n",
               value.c_str());
  return nullptr;
}
