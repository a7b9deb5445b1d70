// Throughput of every program's core, run in-process through its Main on generated inputs in a
// scratch directory in memory (/dev/shm when there is one), console output silenced:
// rlmdeck conversion and reports, rlmgrab decoding per loader family from TAP and VOC, pulsein,
// pulseout and rlmflat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_inputs.h"
#include "pulsein/pulsein.h"
#include "pulseout/pulseout.h"
#include "rlmdeck/run.h"
#include "rlmflat/rlmflat.h"
#include "rlmgrab/driver.h"
#include "shared/run/error.h"
#include "support/run_program.h"

namespace {

// Sends standard output to /dev/null while it lives.
class Silence {
 public:
  Silence() {
    std::fflush(stdout);
    saved_ = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Silence() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// A scratch directory in memory, removed with its contents.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/rlmbench.XXXXXX");
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~Scratch() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

using MainFn = std::function<int(const std::vector<std::string>&)>;

// Runs `main` on `args` once per iteration; counts `units` per run as a rate named `unit`.
void RunProgramCore(benchmark::State& state, const MainFn& main, const std::vector<std::string>& args,
                    size_t input_bytes, const std::string& unit, double units) {
  for (auto _ : state) {
    Silence quiet;
    try {
      main(args);
    } catch (const RunError& e) {
      state.SkipWithError(e.text.c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input_bytes));
  state.counters[unit] = benchmark::Counter(units * static_cast<double>(state.iterations()),
                                            benchmark::Counter::kIsRate);
}

void BM_RlmdeckConvert(benchmark::State& state) {
  Scratch dir;
  const std::string image = LargeImage("data", 4 << 20);
  WriteFileBytes(dir.File("in.rlm"), image);
  // One run first, to count the samples it writes (the VOC file less its headers, near enough).
  {
    Silence quiet;
    rlmdeck::Main({"/voc", dir.File("in.rlm"), dir.File("out.voc")});
  }
  const double samples = static_cast<double>(std::filesystem::file_size(dir.File("out.voc")));
  RunProgramCore(state, rlmdeck::Main, {"/voc", dir.File("in.rlm"), dir.File("out.voc")}, image.size(),
                 "samples/s", samples);
}
BENCHMARK(BM_RlmdeckConvert)->Unit(benchmark::kMillisecond);

void BM_RlmdeckReport(benchmark::State& state) {
  Scratch dir;
  const int blocks = static_cast<int>(state.range(1));
  const std::string image = ManyBlocksImage(blocks);
  WriteFileBytes(dir.File("in.rlm"), image);
  const char* mode = state.range(0) == 0 ? "/info" : "/one";
  state.SetLabel(mode);
  RunProgramCore(state, rlmdeck::Main, {mode, dir.File("in.rlm")}, image.size(), "blocks/s", blocks);
}
BENCHMARK(BM_RlmdeckReport)->Args({0, 20000})->Args({1, 20000})->Unit(benchmark::kMillisecond);

void BM_RlmgrabDecode(benchmark::State& state) {
  const LoaderFamily& family = LoaderFamilies()[static_cast<size_t>(state.range(0))];
  const bool voc = state.range(1) == 1;
  Scratch dir;
  size_t waves = 0;
  const std::string input = voc ? CassetteVoc(family.name, 16 << 20, 44100, &waves)
                                : CassetteTap(family.name, 2 << 20, &waves);
  const std::string in = dir.File(voc ? "in.voc" : "in.tap");
  WriteFileBytes(in, input);
  std::vector<std::string> args = family.switches;
  args.push_back(in);
  args.push_back(dir.File("out.rlm"));
  state.SetLabel(family.name + (voc ? " VOC" : " TAP"));
  RunProgramCore(state, rlmgrab::Main, args, input.size(), "waves/s", static_cast<double>(waves));
}
BENCHMARK(BM_RlmgrabDecode)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 4, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_Pulsein(benchmark::State& state) {
  Scratch dir;
  const std::string input = CassetteVoc("stt", 32 << 20);
  WriteFileBytes(dir.File("in.voc"), input);
  RunProgramCore(state, pulsein::Main, {dir.File("in.voc"), dir.File("out.tap")}, input.size(),
                 "samples/s", static_cast<double>(input.size()));
}
BENCHMARK(BM_Pulsein)->Unit(benchmark::kMillisecond);

// pulsein's sample loop alone: the samples of a sampled turbo cassette, in memory, to pulse bytes
// written to a TAP file.
void BM_PulseinScan(benchmark::State& state) {
  Scratch dir;
  const std::string input = CassetteVoc("stt", 32 << 20);
  const std::vector<ByteSpan> samples{
      {reinterpret_cast<const uint8_t*>(input.data()) + 64, input.size() - 64}};
  for (auto _ : state) {
    TapWriter tap;
    CreateTapOutput(tap, dir.File("out.tap"));
    benchmark::DoNotOptimize(pulsein::ScanPulses(samples, 127, false, 44100, tap));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_PulseinScan)->Unit(benchmark::kMillisecond);

void BM_Pulseout(benchmark::State& state) {
  Scratch dir;
  const std::string input = PulseTap(4 << 20);
  WriteFileBytes(dir.File("in.tap"), input);
  RunProgramCore(state, pulseout::Main, {dir.File("in.tap"), dir.File("out.voc")}, input.size(),
                 "pulses/s", static_cast<double>(input.size() - 20));
}
BENCHMARK(BM_Pulseout)->Unit(benchmark::kMillisecond);

void BM_Rlmflat(benchmark::State& state) {
  Scratch dir;
  const std::string input = LargeImage("c64", 8 << 20);
  WriteFileBytes(dir.File("in.rlm"), input);
  RunProgramCore(state, rlmflat::Main, {dir.File("in.rlm"), dir.File("out.tap")}, input.size(),
                 "image bytes/s", static_cast<double>(input.size()));
}
BENCHMARK(BM_Rlmflat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
