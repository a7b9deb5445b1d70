// Speed of rlmdeck's pulse engine against the bare cost of writing the same samples to a VOC
// file: a long data block should convert in about the time its samples take to write.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rlmdeck/c64_synth.h"
#include "rlmdeck/pulse_engine.h"
#include "shared/sound/output_stage.h"
#include "shared/sound/voc_writer.h"

namespace {

constexpr int kFreq = 44100;
const std::vector<uint8_t> kData = [] {
  std::vector<uint8_t> v(49152);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 37 + 11);
  return v;
}();

std::string BenchFile() { return "/tmp/pulse_engine_bench_" + std::to_string(::getpid()) + ".voc"; }

// A VOC sink in a temporary file; Finish returns the bytes written (about one per sample).
struct Sink {
  OutputStage out;
  Sink() {
    out.voc = 1;
    out.freq = kFreq;
    out.fout = BenchFile();
    InitVOC(out);
  }
  int64_t Finish() {
    StopVOC(out);
    std::FILE* f = std::fopen(out.fout.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    int64_t n = std::ftell(f);
    std::fclose(f);
    std::remove(out.fout.c_str());
    return n;
  }
};

// A standard-speed data block of 48 KB: pilot, syncs, two pulses per bit.
void BM_DataBlockSignal(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    Sink sink;
    rlmdeck::PulseEngine e;
    double cycle = kFreq / rlmdeck::kTStatesPerSecond;
    e.pilot = 3220;
    e.sb_pilot = rlmdeck::ConvSB(cycle, 2168);
    e.sb_sync1 = rlmdeck::ConvSB(cycle, 667);
    e.sb_sync2 = rlmdeck::ConvSB(cycle, 735);
    e.sb_bit0 = rlmdeck::ConvSB(cycle, 885);
    e.sb_bit1 = rlmdeck::ConvSB(cycle, 1710);
    e.data = kData.data();
    e.datalen = static_cast<int>(kData.size());
    e.lastbyte = 8;
    e.pause = 1000;
    rlmdeck::PlayDataBlock(sink.out, e);
    bytes += sink.Finish();
  }
  state.SetBytesProcessed(bytes);
}

// The same block as a C64 turbo block (one C64 pulse per bit).
void BM_C64TurboSignal(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    Sink sink;
    rlmdeck::PulseEngine e;
    e.cycle = kFreq / rlmdeck::kTStatesPerSecond;
    e.sb_bit0 = 426;
    e.sb_bit1 = 596;
    e.num_lead_in = 256;
    e.lead_in_byte = 2;
    e.data = kData.data();
    e.datalen = static_cast<int>(kData.size());
    e.lastbyte = 8;
    e.endian = 1;
    rlmdeck::PlayC64TurboBlock(sink.out, e);
    bytes += sink.Finish();
  }
  state.SetBytesProcessed(bytes);
}

// The same bytes as a direct recording of one sample per bit (79 T-states at 44100 Hz).
void BM_DirectRecordingSignal(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    Sink sink;
    rlmdeck::PulseEngine e;
    e.sb_pulse = rlmdeck::ConvSB(kFreq / rlmdeck::kTStatesPerSecond, 79);
    e.data = kData.data();
    e.datalen = static_cast<int>(kData.size());
    e.lastbyte = 8;
    rlmdeck::PlayDirectRecording(sink.out, e);
    bytes += sink.Finish();
  }
  state.SetBytesProcessed(bytes);
}

// Writing samples in long runs: the bound the signal benchmarks are compared with (bytes/s).
void BM_WriteSamplesOnly(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    Sink sink;
    for (int i = 0; i < 200; ++i) PlaySB(sink.out, i % 2 ? kHigh : kLow, 65535);
    bytes += sink.Finish();
  }
  state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(BM_DataBlockSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C64TurboSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectRecordingSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSamplesOnly)->Unit(benchmark::kMillisecond);
