// Where the emulated sound card's output goes: an ALSA device, an 8-bit mono WAV file, or
// nowhere. Chosen by the environment variable RLMAUDIO ("alsa[:DEVICE]", "file:PATH", "null").
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // True when the sink is paced by a device clock; false when a block counts as played as
  // soon as it is written (file and null sinks), so captures are exact and fast.
  virtual bool RealTime() const = 0;
  // Begins a stretch of playback at `rate` samples per second.
  virtual void Start(int rate) = 0;
  // Plays `len` unsigned 8-bit mono samples. A real-time sink waits for room in the device and
  // gives up early when `stop` becomes true.
  virtual void Write(const uint8_t* samples, size_t len, const std::atomic<bool>& stop) = 0;
  // Real-time sinks: waits until at most `frames` samples are still queued in the device, or
  // `stop` becomes true. Others return at once.
  virtual void Drain(long frames, const std::atomic<bool>& stop) { (void)frames, (void)stop; }
  // Ends the stretch: a real-time sink silences at once, dropping what is queued.
  virtual void Stop() = 0;

  // The file the sink writes, "" for a device or nowhere.
  virtual std::string FileName() const { return ""; }
  // Makes the sink ready before playback starts. A file sink creates its file at the first
  // call (later calls do nothing); what is played before that is not captured. Ends the run
  // through Error when the file cannot be created.
  virtual void Open() {}
  // Ends the sink's output for the run: a file sink fills in the sizes in its header and
  // closes the file. Ends the run through Error when the file could not be written.
  virtual void Finish() {}
};

// The sink RLMAUDIO names (unset or empty: ALSA's default device when the suite was built with
// ALSA). Returns null, after a line on standard error saying why, when the value is unknown or
// the sink cannot be opened. A file sink ("file:PATH") only notes its path here: the file is
// created by Open, when playback starts.
std::unique_ptr<AudioSink> OpenAudioSink(const char* rlmaudio);

// The file a RLMAUDIO value names ("file:PATH": PATH), "" for any other sink or none.
std::string SoundFileNamed(const char* rlmaudio);

// The ALSA sink on `device`; null when the device cannot be opened or ALSA is not built in.
std::unique_ptr<AudioSink> OpenAlsaSink(const std::string& device);
