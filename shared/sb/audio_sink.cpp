#include "shared/sb/audio_sink.h"

#include <cstdio>
#include <utility>

#include "shared/files/out_file.h"
#include "shared/formats/wav_writer.h"
#include "shared/run/error.h"

namespace {

class NullSink : public AudioSink {
 public:
  bool RealTime() const override { return false; }
  void Start(int) override {}
  void Write(const uint8_t*, size_t, const std::atomic<bool>&) override {}
  void Stop() override {}
};

// One WAV file for the whole run: every stretch the card plays is appended, so a capture holds
// all of it, across stops and restarts of the card. The file is created by Open, when playback
// starts, and written through OutFile, so a write error ends the run with an error naming the
// file. The header takes the rate of the first stretch; its sizes are filled in by Finish.
// A sink destroyed with its file open belongs to a run that did not reach Finish, one that
// ends with an error: the file gets its sizes all the same and is put in place only where no
// file of its name existed (OutFile::CloseFailedRun).
class WavFileSink : public AudioSink {
 public:
  explicit WavFileSink(std::string path) : path_(std::move(path)) {}
  ~WavFileSink() override {
    if (!file_.IsOpen() || failed_) return;  // a failed file is left to OutFile
    try {
      WriteSizes();
    } catch (const RunError&) {
      return;  // the run is over; nothing is left to report the error to
    }
    file_.CloseFailedRun();
  }
  bool RealTime() const override { return false; }
  std::string FileName() const override { return path_; }

  void Open() override {
    if (opened_) return;
    opened_ = true;
    file_.Create(path_);
    const auto h = WavHeader(0, 0);  // sizes and rate follow in Finish
    Checked([&] { file_.Write(h.data(), h.size()); });
  }

  void Start(int rate) override {
    if (started_) return;
    started_ = true;
    rate_ = rate;
  }

  void Write(const uint8_t* samples, size_t len, const std::atomic<bool>&) override {
    if (!file_.IsOpen() || data_bytes_ + len > kMaxWavData) return;  // a WAV file cannot hold more
    Checked([&] { file_.Write(samples, len); });
    data_bytes_ += len;
  }
  void Stop() override {}

  void Finish() override {
    if (!file_.IsOpen()) return;
    WriteSizes();
    Checked([&] { file_.Close(); });
  }

 private:
  // Fills in the header's rate and sizes.
  void WriteSizes() {
    const auto h = WavHeader(static_cast<uint32_t>(rate_), static_cast<uint32_t>(data_bytes_));
    Checked([&] {
      file_.Seek(0);
      file_.Write(h.data(), h.size());
    });
  }

  // Runs a write of the file, noting when it ends the run with an error.
  template <typename F>
  void Checked(F write) {
    try {
      write();
    } catch (const RunError&) {
      failed_ = true;
      throw;
    }
  }

  std::string path_;
  OutFile file_;
  int rate_ = 0;
  uint64_t data_bytes_ = 0;
  bool opened_ = false;
  bool started_ = false;
  bool failed_ = false;
};

}  // namespace

std::string SoundFileNamed(const char* rlmaudio) {
  const std::string value = rlmaudio ? rlmaudio : "";
  return value.rfind("file:", 0) == 0 ? value.substr(5) : "";
}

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
  if (const std::string path = SoundFileNamed(rlmaudio); !path.empty()) {
    return std::make_unique<WavFileSink>(path);
  }
  std::fprintf(stderr, "RLMAUDIO: unknown sink \"%s\" (use alsa[:DEVICE], file:PATH or null)\n",
               value.c_str());
  return nullptr;
}
