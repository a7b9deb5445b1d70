// No file is lost: every program that writes a file, as a process, killed while it writes, on a
// full disk (a file size limit), writing to a full device, over an older output, into a missing
// folder, and two runs writing one output. Each case checks the message, the exit status (or
// the ending signal), that the input is unchanged, that the old output is unchanged or replaced
// whole, and that nothing else is left in the folder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace {

constexpr unsigned kTimeLimit = 60;

// One program writing one output from one input: the example image ("rlm"), or the TAP
// ("tap") and VOC ("voc") files made from it.
struct Job {
  std::string program;
  std::vector<std::string> switches;
  std::string in_name, out_name;
};

const Job kJobs[] = {
    {"rlmflat", {}, "in.rlm", "out.tap"},
    {"pulsein", {}, "in.voc", "out.tap"},
    {"pulseout", {}, "in.tap", "out.voc"},
    {"pulseout", {"/wav"}, "in.tap", "out.wav"},
    {"rlmdeck", {"/voc"}, "in.rlm", "out.voc"},
    {"rlmgrab", {}, "in.tap", "out.rlm"},
};

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Compares file contents without printing them (they are large): sizes only.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.size() << " bytes, not the " << want.size() << " expected";
}

// The runs over an older output give /y: what they replace holds other bytes than the program
// writes, which is refused without it.
std::vector<std::string> Args(const Job& job, const std::string& out) {
  std::vector<std::string> args = job.switches;
  args.push_back("/y");
  args.push_back(job.in_name);
  args.push_back(out);
  return args;
}

// The output of `program` run on `input` in a fresh folder.
std::string Produce(const std::string& program, const std::vector<std::string>& switches,
                    const std::string& in_name, const std::string& input, const std::string& out_name) {
  TempDir dir;
  WriteFileBytes(dir.File(in_name), input);
  std::vector<std::string> args = switches;
  args.push_back(in_name);
  args.push_back(out_name);
  const ProgramResult r = RunProgram(program, args, "", dir.path(), {"RLMAUDIO=null"}, kTimeLimit);
  EXPECT_EQ(r.status, 0) << program << r.output;
  return ReadFileBytes(dir.File(out_name));
}

std::string ExampleImage() {
  return ReadFileBytes(std::string(RLM_SOURCE_DIR) + "/examples/example.rlm");
}

// The input of `job`, made once per kind.
const std::string& Input(const Job& job) {
  static const std::string rlm = ExampleImage();
  static const std::string tap = Produce("rlmflat", {}, "in.rlm", rlm, "out.tap");
  static const std::string voc = Produce("pulseout", {}, "in.tap", tap, "out.voc");
  const std::string ext = job.in_name.substr(job.in_name.find('.') + 1);
  return ext == "rlm" ? rlm : ext == "tap" ? tap : voc;
}

// A file size limit for the children started while it lives (the test itself writes no file
// meanwhile; the limit is inherited through fork and exec).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lim = saved_;
    lim.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

enum class Fault { kSignal, kFileSizeLimit, kFullDevice, kOlderOutput, kMissingFolder };

struct Case {
  const char* what;
  Fault fault;
  int signal = 0;           // kSignal: the signal raised mid-write
  bool named_temp = false;  // the hidden named temporary file, not an anonymous one
};

const Case kCases[] = {
    {"SIGTERM mid-write", Fault::kSignal, SIGTERM},
    {"SIGINT mid-write, named temporary file", Fault::kSignal, SIGINT, true},
    {"SIGHUP mid-write, named temporary file", Fault::kSignal, SIGHUP, true},
    {"file size limit", Fault::kFileSizeLimit},
    {"file size limit, named temporary file", Fault::kFileSizeLimit, 0, true},
    {"full device", Fault::kFullDevice},
    {"older output", Fault::kOlderOutput},
    {"older output, named temporary file", Fault::kOlderOutput, 0, true},
    {"missing folder", Fault::kMissingFolder},
};

class NoLoss : public ::testing::TestWithParam<size_t> {};

TEST_P(NoLoss, EveryFaultKeepsInputAndOldOutput) {
  const Job& job = kJobs[GetParam()];
  const std::string& input = Input(job);
  const std::string fresh = Produce(job.program, job.switches, job.in_name, input, job.out_name);
  ASSERT_GT(fresh.size(), 200u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(job.program + " " + job.out_name + ": " + c.what);
    TempDir dir;
    WriteFileBytes(dir.File(job.in_name), input);
    // Larger than the new output: a replacement that does not truncate shows.
    const std::string old = "older output " + std::string(fresh.size() + 1000, 'o');
    WriteFileBytes(dir.File(job.out_name), old);
    std::vector<std::string> env = {"RLMAUDIO=null"};
    std::string out = job.out_name;
    std::string error;  // the expected error line's text; empty: no error line
    if (c.fault == Fault::kSignal) {
      env.push_back("RLM_TEST_SIGNAL_AT=" + std::to_string(fresh.size() / 2) + ":" +
                    std::to_string(c.signal));
    }
    if (c.named_temp) env.push_back("RLM_TEST_NAMED_TEMP=1");
    if (c.fault == Fault::kFileSizeLimit) error = "Could not write file " + out + " !";
    if (c.fault == Fault::kFullDevice) {
      out = "/dev/full";
      error = "Could not write file /dev/full !";
    }
    if (c.fault == Fault::kMissingFolder) {
      out = "nodir/" + job.out_name;
      error = "Could not create file " + out + " !";
    }
    ProgramResult r;
    if (c.fault == Fault::kFileSizeLimit) {
      FileSizeLimit limit(fresh.size() / 2);
      r = RunProgram(job.program, Args(job, out), "", dir.path(), env, kTimeLimit);
    } else {
      r = RunProgram(job.program, Args(job, out), "", dir.path(), env, kTimeLimit);
    }

    if (c.fault == Fault::kSignal) {
      EXPECT_EQ(r.signal, c.signal) << r.output;
    } else if (error.empty()) {
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_EQ(r.output.find("-- Error: "), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_NE(r.output.find("\n-- Error: " + error + "\n"), std::string::npos) << r.output;
    }
    EXPECT_TRUE(SameBytes(ReadFileBytes(dir.File(job.in_name)), input)) << "input";
    EXPECT_TRUE(SameBytes(ReadFileBytes(dir.File(job.out_name)),
                          c.fault == Fault::kOlderOutput ? fresh : old)) << "output";
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{job.in_name, job.out_name}));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, NoLoss, ::testing::Range(size_t{0}, std::size(kJobs)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           const Job& job = kJobs[info.param];
                           return job.program + "_" + job.out_name.substr(job.out_name.find('.') + 1);
                         });

// Two runs writing one new output at once, with different contents: the output is wholly the one
// or the other, and no temporary file remains. The run that finds the name taken (before it
// writes, or when it puts its output in place) says so and ends with status 1.
TEST(NoLossTwoRuns, OutputIsWhollyOneOfThem) {
  const std::string rlm = ExampleImage();
  const std::vector<std::string> a_switches = {"/voc", "/freq", "22050"};
  const std::vector<std::string> b_switches = {"/voc", "/freq", "44100"};
  const std::string a = Produce("rlmdeck", a_switches, "in.rlm", rlm, "out.voc");
  const std::string b = Produce("rlmdeck", b_switches, "in.rlm", rlm, "out.voc");
  ASSERT_NE(a, b);
  for (int round = 0; round < 4; ++round) {
    TempDir dir;
    WriteFileBytes(dir.File("in.rlm"), rlm);
    auto run = [&](const std::vector<std::string>& switches) {
      std::vector<std::string> args = switches;
      args.push_back("in.rlm");
      args.push_back("out.voc");
      const ProgramResult r = RunProgram("rlmdeck", args, "", dir.path(), {}, kTimeLimit);
      if (r.status != 0) {
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("\n-- Error: Output file out.voc exists: name the output or give /y to replace it\n"),
                  std::string::npos) << r.output;
      }
      return r.status;
    };
    int first_status = -1;
    std::thread first([&] { first_status = run(a_switches); });
    const int second_status = run(b_switches);
    first.join();
    EXPECT_TRUE(first_status == 0 || second_status == 0);
    const std::string got = ReadFileBytes(dir.File("out.voc"));
    EXPECT_TRUE(got == a || got == b) << "mixed output of " << got.size() << " bytes";
    // Both made it only when one run ended before the other checked the name.
    if (first_status == 1) {
      EXPECT_TRUE(SameBytes(got, b));
    }
    if (second_status == 1) {
      EXPECT_TRUE(SameBytes(got, a));
    }
    EXPECT_TRUE(SameBytes(ReadFileBytes(dir.File("in.rlm")), rlm));
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"in.rlm", "out.voc"}));
  }
}

}  // namespace
