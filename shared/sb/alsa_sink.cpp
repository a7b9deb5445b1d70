// The ALSA sink: the card's samples go to a PCM device, paced by the device clock. The device is
// opened non-blocking so that every wait for room can be cut short by a stop.
#include "shared/sb/audio_sink.h"

#include <cstdio>
#include <ctime>

#ifdef RLM_HAVE_ALSA
#include <alsa/asoundlib.h>

namespace {

// Queue length asked of the device: short enough that a stop is heard at once and a key press
// ends the sound quickly, long enough to ride out scheduling delays.
constexpr unsigned kLatencyMicroseconds = 80000;
constexpr int kPollMilliseconds = 10;

class AlsaSink : public AudioSink {
 public:
  AlsaSink(snd_pcm_t* pcm, std::string device) : pcm_(pcm), device_(std::move(device)) {}
  ~AlsaSink() override { snd_pcm_close(pcm_); }
  bool RealTime() const override { return true; }

  void Start(int rate) override {
    if (rate != rate_) {
      int rc = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                  static_cast<unsigned>(rate), 1, kLatencyMicroseconds);
      if (rc < 0) {
        std::fprintf(stderr, "RLMAUDIO: ALSA device %s cannot play %d Hz: %s\n", device_.c_str(),
                     rate, snd_strerror(rc));
        usable_ = false;
        return;
      }
      rate_ = rate;
    }
    usable_ = true;
    snd_pcm_prepare(pcm_);
  }

  void Write(const uint8_t* samples, size_t len, const std::atomic<bool>& stop) override {
    while (usable_ && len > 0 && !stop.load()) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, len);
      if (n == -EAGAIN) {
        snd_pcm_wait(pcm_, kPollMilliseconds);
        continue;
      }
      if (n < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) usable_ = false;
        continue;
      }
      samples += n;
      len -= static_cast<size_t>(n);
    }
  }

  void Drain(long frames, const std::atomic<bool>& stop) override {
    while (usable_ && !stop.load()) {
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(pcm_, &delay) < 0 || delay <= frames) return;
      // Sleep about as long as the surplus takes to play, in short steps to notice a stop.
      long ms = static_cast<long>((delay - frames) * 1000 / rate_);
      if (ms < 1) ms = 1;
      if (ms > kPollMilliseconds) ms = kPollMilliseconds;
      struct timespec ts{0, ms * 1000000L};
      nanosleep(&ts, nullptr);
    }
  }

  void Stop() override {
    if (usable_) snd_pcm_drop(pcm_);
  }

 private:
  snd_pcm_t* pcm_;
  std::string device_;
  int rate_ = 0;
  bool usable_ = false;
};

// ALSA's own diagnostics would repeat on standard error what the one line below says.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::unique_ptr<AudioSink> OpenAlsaSink(const std::string& device) {
  snd_lib_error_set_handler(&QuietAlsaErrors);
  snd_pcm_t* pcm = nullptr;
  int rc = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (rc < 0) {
    std::fprintf(stderr, "RLMAUDIO: cannot open ALSA device %s: %s\n", device.c_str(),
                 snd_strerror(rc));
    return nullptr;
  }
  return std::make_unique<AlsaSink>(pcm, device);
}

#else

std::unique_ptr<AudioSink> OpenAlsaSink(const std::string& device) {
  std::fprintf(stderr, "RLMAUDIO: alsa:%s asked for, but the suite was built without ALSA\n",
               device.c_str());
  return nullptr;
}

#endif
