#include "shared/sb/audio_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef RLM_HAVE_SNDFILE
#include <sndfile.h>
#endif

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
  ~WavFileSink() override {
#ifdef RLM_HAVE_SNDFILE
    if (sf_) {
      sf_close(sf_);
      return;
    }
#endif
    close(fd_);
  }
  bool RealTime() const override { return false; }

  void Start(int rate) override {
    if (started_) return;
    started_ = true;
#ifdef RLM_HAVE_SNDFILE
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    sf_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_TRUE);
    if (!sf_) {
      std::fprintf(stderr, "RLMAUDIO: cannot write the WAV file: %s\n", sf_strerror(nullptr));
      return;
    }
    sf_command(sf_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
#else
    rate_ = rate;
    WriteHeader();
#endif
  }

  void Write(const uint8_t* samples, size_t len, const std::atomic<bool>&) override {
#ifdef RLM_HAVE_SNDFILE
    if (sf_) sf_write_raw(sf_, samples, static_cast<sf_count_t>(len));
#else
    if (::write(fd_, samples, len) == static_cast<ssize_t>(len)) data_bytes_ += len;
    WriteHeader();
#endif
  }
  void Stop() override {}

 private:
#ifdef RLM_HAVE_SNDFILE
  SNDFILE* sf_ = nullptr;
#else
  // The canonical 44-byte header of unsigned 8-bit mono PCM.
  void WriteHeader() {
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                     16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0,
                     'd', 'a', 't', 'a', 0, 0, 0, 0};
    auto put4 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put4(4, static_cast<uint32_t>(36 + data_bytes_));
    put4(24, static_cast<uint32_t>(rate_));
    put4(28, static_cast<uint32_t>(rate_));
    put4(40, static_cast<uint32_t>(data_bytes_));
    if (pwrite(fd_, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return;
    lseek(fd_, static_cast<off_t>(sizeof h + data_bytes_), SEEK_SET);
  }
  int rate_ = 0;
  size_t data_bytes_ = 0;
#endif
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
