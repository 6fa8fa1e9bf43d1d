// Whatever a command line holds, a program ends by itself: never by a
// signal, with status 0, 1 or 2; and when it refuses (status 2), in exactly
// one printable line on standard error, with nothing on standard output and
// nothing done. Each program is driven with a few hundred argument vectors
// from a fixed-seed generator: its own options and subcommands, misplaced,
// repeated, without their values or with values empty, huge, negative,
// holding a newline, an escape sequence or any bytes but NUL.
//
// Every vector runs in a fresh scratch directory with standard input at its
// end, where nothing long can start: the experiments named are those that
// end at once there (they lack their data sets, or are quick), never
// cacla-train or arm-oracle; the pipeline stops at once, finding a file
// where its logs/ would go; no value names an existing directory or a path
// outside the scratch directories.
#include "tests/support/directory_contents.h"
#include "tests/support/program_words.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>

namespace {
namespace fs = std::filesystem;

// A small generator whose draws are the same everywhere (the standard
// distributions are not).
class draws {
 public:
  explicit draws(std::uint64_t seed) : state_(seed) {}
  std::size_t below(std::size_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state_ >> 33) % n;
  }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[below(from.size())];
  }

 private:
  std::uint64_t state_;
};

// What a program's command line is made of.
struct vocabulary {
  std::vector<std::string> flags;    // take no value
  std::vector<std::string> options;  // take one value
  std::vector<std::string> words;    // subcommands, experiment and command names, files
  std::vector<std::string> values;   // sensible values of its options
};

// A value of an awkward kind, or a sensible one.
std::string value_from(draws& d, const vocabulary& v) {
  switch (d.below(10)) {
    case 0: return "";
    case 1: return std::string(d.chance(50) ? 300 : 70000, 'x');
    case 2: return d.pick<std::string>({"-1", "-5", "0", "4294967296", "-", "--"});
    case 3: return "a\nb";
    case 4: return "\x1b[31mred\x1b[0m";
    case 5: {
      std::string bytes;
      // Any byte but NUL and "/": a value names no path outside the scratch
      // directory.
      for (std::size_t n = 1 + d.below(12); n > 0; --n) {
        const char byte = static_cast<char>(1 + d.below(255));
        bytes += byte == '/' ? '\x7f' : byte;
      }
      return bytes;
    }
    case 6: return d.pick(v.flags);  // an option where a value goes
    default: return d.pick(v.values);
  }
}

// One argument vector: a few words, options with or without their values,
// some of them misplaced or repeated.
std::vector<std::string> vector_from(draws& d, const vocabulary& v) {
  std::vector<std::string> args;
  for (std::size_t n = d.below(7); n > 0; --n) {
    switch (d.below(8)) {
      case 0:
      case 1:
        args.push_back(d.pick(v.words));
        break;
      case 2: {
        std::string flag = d.pick(v.flags);
        if (d.chance(15)) flag.append("=").append(value_from(d, v));  // a value it does not take
        args.push_back(flag);
        break;
      }
      case 3:
      case 4:
      case 5: {
        const std::string& option = d.pick(v.options);
        if (d.chance(20)) args.push_back(std::string(option).append("=").append(value_from(d, v)));
        else if (d.chance(90)) args.insert(args.end(), {option, value_from(d, v)});
        else args.push_back(option);  // its value missing, or the next word taken for it
        break;
      }
      case 6:
        args.push_back(value_from(d, v));
        break;
      default:
        if (!args.empty()) args.push_back(args[d.below(args.size())]);  // repeated
        break;
    }
  }
  return args;
}

std::string shown(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) {
    text.append(" ").append(a, 0, 80);
    if (a.size() > 80) text.append("...");
  }
  return testing::PrintToString(text);
}

void holds_for_every_vector(const std::string& program, const vocabulary& v, std::uint64_t seed, int count) {
  draws d(seed);
  scratch_dir base;
  int refused = 0, ran = 0;
  for (int i = 0; i < count; ++i) {
    const std::vector<std::string> args = vector_from(d, v);
    scratch_dir dir(base.path());
    // The pipeline finds a file where its logs/ would go and stops at once.
    write_text(dir.file("logs"), "");
    const auto before = contents_of(dir.path());
    const program_ending e = program_words_run(program, args, dir.path().string());
    const std::string trace = fs::path(program).filename().string() + shown(args) + ": " + e.how;
    ASSERT_TRUE(e.exited) << trace << "\n" << e.err;
    EXPECT_TRUE(e.status == 0 || e.status == 1 || e.status == 2) << trace << "\n" << e.err;
    if (e.status != 2) {
      ++ran;
      continue;
    }
    ++refused;
    EXPECT_TRUE(!e.err.empty() && e.err.find('\n') == e.err.size() - 1) << trace << "\n" << e.err;
    EXPECT_TRUE(printable(e.err.substr(0, e.err.size() - 1))) << trace << "\n" << e.err;
    EXPECT_EQ(e.out, "") << trace;
    EXPECT_EQ(contents_of(dir.path()), before) << trace;
  }
  // The vectors reached both: refusals, and command lines that were run.
  EXPECT_GT(refused, count / 4);
  EXPECT_GT(ran, count / 20);
}

const std::vector<std::string> awkward_values = {"builtin", "csbrgb", "cyl", "7", "local", "slurm", "x.json", "DIR"};

TEST(CommandLineProperty, Groundlab) {
  vocabulary v;
  v.flags = {"--list", "--no-windows", "--help", "-h", "--pipeline", "--no-wait", "--wait-for-jobs", "--bogus"};
  v.options = {"--seed", "--workdir", "--learner", "--world",        "--cacla-runs",      "--scene",
               "--query", "--dir",    "--engine", "--jobs",         "--slurm-partition", "--slurm-time",
               "--slurm-arg", "--summarize", "--task"};
  // Experiments that end at once in an empty directory, one for each
  // kind of refusal; never cacla-train.
  v.words = {"run",         "run",        "sweep",         "reset-classifier", "evaluate-classifier",
             "typed-scene", "esn-words",  "cacla-replay",  "workspace",        "replay-film",
             "bogus",       "x.json",     "DIR"};
  v.values = awkward_values;
#ifndef GROUNDLAB_HAVE_YARP
  v.values.push_back("yarp");  // where YARP is, --world yarp would look for a name server
#endif
  holds_for_every_vector(GROUNDLAB_BINARY, v, 1, 300);
}

TEST(CommandLineProperty, GroundlabPrepare) {
  vocabulary v;
  v.flags = {"--help", "-h", "--bogus"};
  v.options = {"--seed", "--rate", "--passes", "--learner", "--episodes"};
  // Every step but arm-oracle, which works for seconds in any directory.
  v.words = {"workspace",    "scene-classifier", "experimental", "lang-hidden", "action-sequences",
             "critic-data",  "esn-weights",      "success-rate", "help",        "cacla-train",
             "replay-film",  "bogus",            "out.txt",      "3"};
  v.values = awkward_values;
  holds_for_every_vector(GROUNDLAB_PREPARE_BINARY, v, 2, 300);
}

TEST(CommandLineProperty, GroundlabReplay) {
  vocabulary v;
  v.flags = {"--camera", "--help", "-h", "--bogus"};
  v.options = {"--workdir", "--learner"};
  v.words = {"--camera", "film", "DIR"};
  v.values = awkward_values;
  holds_for_every_vector(GROUNDLAB_REPLAY_BINARY, v, 3, 200);
}

TEST(CommandLineProperty, GroundlabHandTable) {
  vocabulary v;
  v.flags = {"--skin", "--help", "-h", "--bogus"};
  v.options = {"--world"};
  v.words = {"table.txt", "--skin", "builtin"};
  v.values = awkward_values;
#ifndef GROUNDLAB_HAVE_YARP
  v.values.push_back("yarp");
#endif
  holds_for_every_vector(GROUNDLAB_HAND_TABLE_BINARY, v, 4, 200);
}

}  // namespace
