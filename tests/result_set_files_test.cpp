// The sets of results that keys t, w and p and the preparation steps that
// write several files publish, against the files a real run writes: the
// run's files are listed from its directory, not taken from the set, so that
// a file written beside the set is caught. A write that fails and a kill on
// either side of the set's journal leave the run's files all old or all new.
#include "experiments/perceptrons/classifier_run.h"
#include "experiments/perceptrons/hidden_size_sweep.h"
#include "experiments/records/registered_set.h"
#include "experiments/scenes/scene_classifier.h"
#include "numerics/atomic_file.h"
#include "numerics/output_set.h"
#include "numerics/random_source.h"
#include "tests/support/prepare_inputs.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;

struct set_case {
  const char* name;
  result_set set;                 // as the program registers it
  std::function<void(random_source&)> inputs;  // made in the working directory, from a seeded source
  std::vector<std::string> argv;  // the run, in the working directory
  std::string typed;              // its standard input
  // Instead of argv, the key's routine with lighter settings (the same set),
  // run in a child of this process.
  std::function<void()> routine = nullptr;
};

// A run of one of the project's programs in the working directory, typed
// into its standard input; its output comes through a pipe, which no file
// size limit cuts short.
struct run {
  pid_t pid = -1;
  int out = -1;
  std::string output;
  // Reads what the run has written so far; false at its end.
  bool read_some() {
    char buffer[65536];
    const ssize_t n = read(out, buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    return n > 0 || (n < 0 && errno == EINTR);
  }
};

run start(const std::vector<std::string>& argv, const std::string& typed, const std::string& io,
          const std::function<void()>& routine = nullptr) {
  write_text(io + "/stdin.txt", typed);
  int pipe_ends[2];
  run r;
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return r;
  if (routine) {
    r.pid = fork();
    if (r.pid == 0) {
      dup2(pipe_ends[1], 1);
      dup2(pipe_ends[1], 2);
      routine();
      std::fflush(stdout);
      _exit(0);
    }
    close(pipe_ends[1]);
    r.out = pipe_ends[0];
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (io + "/stdin.txt").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  if (posix_spawn(&r.pid, argv[0].c_str(), &actions, nullptr, raw.data(), environ) != 0) r.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  r.out = pipe_ends[0];
  return r;
}

// Its exit status after reading all it writes (-1 when it did not exit).
int finish(run& r) {
  if (r.pid <= 0) return -1;
  while (r.read_some()) {
  }
  close(r.out);
  int status = 0;
  if (waitpid(r.pid, &status, 0) != r.pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct file_state {
  ino_t inode;
  std::string text;
};

// Every regular file under the working directory but the run records.
std::map<std::string, file_state> listing() {
  std::map<std::string, file_state> files;
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    if (!e.is_regular_file()) continue;
    const std::string path = fs::relative(e.path(), ".").string();
    if (path == "results.jsonl") continue;
    struct stat s {};
    stat(path.c_str(), &s);
    files[path] = {s.st_ino, read_text(path)};
  }
  return files;
}

// The files a run made or replaced, from the listings before and after it.
std::vector<std::string> written(const std::map<std::string, file_state>& before,
                                 const std::map<std::string, file_state>& after) {
  std::vector<std::string> paths;
  for (const auto& [path, state] : after) {
    const auto was = before.find(path);
    if (was == before.end() || was->second.inode != state.inode || was->second.text != state.text)
      paths.push_back(path);
  }
  return paths;
}

std::vector<std::string> registered(const result_set& set) {
  std::vector<std::string> paths;
  for (const std::string& t : set.targets) paths.push_back(fs::path(t).lexically_normal().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> temporaries() {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator("."))
    if (is_atomic_temporary(e.path().string())) found.push_back(e.path().string());
  return found;
}

// The files of the run hold either what they held before it or what the
// uninterrupted run wrote, all of them the one or the other.
enum class holding { old_files, new_files, a_mix };

holding what_is_held(const std::vector<std::string>& files, const std::map<std::string, file_state>& old_state,
                     const std::map<std::string, file_state>& new_state) {
  int old_count = 0, new_count = 0;
  for (const std::string& f : files) {
    const std::string now = fs::exists(f) ? read_text(f) : "";
    old_count += now == old_state.at(f).text;
    new_count += now == new_state.at(f).text;
  }
  const int n = static_cast<int>(files.size());
  if (old_count == n) return holding::old_files;
  if (new_count == n) return holding::new_files;
  return holding::a_mix;
}

const char* named(holding h) {
  return h == holding::old_files ? "all old" : h == holding::new_files ? "all new" : "a mix of old and new";
}

// A fresh working directory with the case's inputs and, where the run's
// files are not there yet, "old" in their place.
struct case_dir {
  scratch_dir root;
  std::string io = root.file("io"), work = root.file("work");
  case_dir() {
    fs::create_directories(io);
    fs::create_directories(work);
  }
};

void make_inputs(const set_case& c, const std::vector<std::string>& files) {
  random_source random(7);
  c.inputs(random);
  for (const std::string& f : files)
    if (!fs::exists(f)) write_text(f, "old\n");
}

// Kills the run as soon as the watched directories see a temporary file
// made or (at_journal) the set's journal moved into place; false when the
// run ended first.
bool run_and_kill(const set_case& c, const std::string& io, bool at_journal, std::string& output) {
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  const std::string journal = fs::path(c.set.journal).filename().string();
  std::set<std::string> dirs = {fs::path(c.set.journal).parent_path().string()};
  if (!at_journal)
    for (const std::string& t : c.set.targets) dirs.insert(fs::path(t).parent_path().string());
  for (const std::string& d : dirs) inotify_add_watch(watch, d.c_str(), IN_CREATE | IN_MOVED_TO);
  run r = start(c.argv, c.typed, io, c.routine);
  bool killed = false, open = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!killed && open && std::chrono::steady_clock::now() < deadline) {
    pollfd p[2] = {{watch, POLLIN, 0}, {r.out, POLLIN, 0}};
    poll(p, 2, 100);
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; !killed && (n = read(watch, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n && !killed;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        const std::string name = e->len ? e->name : "";
        if (at_journal ? (name == journal && (e->mask & IN_MOVED_TO)) : name.find(atomic_temp_infix) != std::string::npos)
          killed = kill(r.pid, SIGKILL) == 0;
        at += sizeof(inotify_event) + e->len;
      }
    if (!killed && (p[1].revents & (POLLIN | POLLHUP))) open = r.read_some();
  }
  if (!killed) kill(r.pid, SIGKILL);
  finish(r);
  output = r.output;
  close(watch);
  return killed;
}

void check(const set_case& c) {
  SCOPED_TRACE(c.name);
  const std::vector<std::string> targets = registered(c.set);

  // An uninterrupted run: the files it made or replaced are the set's.
  case_dir reference;
  std::map<std::string, file_state> new_state;
  std::vector<std::string> files;
  std::size_t largest = 0;
  {
    working_dir in(reference.work);
    make_inputs(c, {});
    const auto before = listing();
    run r = start(c.argv, c.typed, reference.io, c.routine);
    const int status = finish(r);
    const std::string& out = r.output;
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(out.find("ERROR"), std::string::npos) << out;
    new_state = listing();
    files = written(before, new_state);
    EXPECT_EQ(files, targets) << "the files the run wrote against its set";
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(fs::exists(c.set.journal));
    for (const std::string& f : files) largest = std::max(largest, new_state.at(f).text.size());
  }
  ASSERT_FALSE(files.empty());

  // A write that fails part-way (the disk full) leaves every file old.
  {
    case_dir d;
    working_dir in(d.work);
    make_inputs(c, files);
    const auto old_state = listing();
    run r;
    {
      file_size_limit limit(largest / 2);
      r = start(c.argv, c.typed, d.io, c.routine);
    }
    const int status = finish(r);
    const std::string& out = r.output;
    EXPECT_NE(out.find("ERROR: cannot write"), std::string::npos) << status << "\n" << out;
    EXPECT_STREQ(named(what_is_held(files, old_state, new_state)), named(holding::old_files));
    EXPECT_TRUE(temporaries().empty()) << testing::PrintToString(temporaries());
    EXPECT_FALSE(fs::exists(c.set.journal));
  }

  // Killed while writing its temporaries or right after its journal: the
  // next start of a program in the directory completes or discards the set.
  for (const bool at_journal : {false, true}) {
    SCOPED_TRACE(at_journal ? "killed after its journal" : "killed while writing");
    case_dir d;
    working_dir in(d.work);
    make_inputs(c, files);
    const auto old_state = listing();
    std::string output;
    ASSERT_TRUE(run_and_kill(c, d.io, at_journal, output)) << output;
    run recovery = start({GROUNDLAB_BINARY}, "q\n", d.io);
    EXPECT_EQ(finish(recovery), 0) << recovery.output;
    const holding held = what_is_held(files, old_state, new_state);
    if (at_journal)
      EXPECT_STREQ(named(held), named(holding::new_files));
    else
      EXPECT_STRNE(named(held), named(holding::a_mix));
    EXPECT_TRUE(temporaries().empty()) << testing::PrintToString(temporaries());
    EXPECT_FALSE(fs::exists(c.set.journal));
  }
}

// groundlab reading its key from standard input.
std::vector<std::string> key() { return {GROUNDLAB_BINARY, "--seed", "1", "--no-windows"}; }

std::vector<std::string> prepare(std::vector<std::string> args) {
  args.insert(args.begin(), GROUNDLAB_PREPARE_BINARY);
  return args;
}

TEST(ResultSetFiles, KeyTWritesItsSetAllOrNone) {
  check({"t", scene_evaluation_set(),
         [](random_source& random) {
           put_scene_data_set(random);
           mlp_reset(random);
         },
         key(), "t\n"});
}

TEST(ResultSetFiles, KeyWWritesItsSetAllOrNone) {
  check({"w", classifier_run_set(mlp_lang_setup),
         [](random_source& random) {
           put(random_values(random, 20, 216), "./lang/hidden_1.txt");
           put(random_values(random, 6, 216), "./lang/desired_1.txt");
         },
         key(), "w\n"});
}

// The critic's sweep as key p runs it, with two sizes and two passes.
TEST(ResultSetFiles, KeyPWritesItsSetAllOrNone) {
  check({"p", sweep_set(critic_sweep_setup),
         [](random_source& random) {
           put(random_values(random, 12, 5905), "./critic/5905/critic_input.txt");
           put(random_values(random, 1, 5905), "./critic/5905/critic_desired.txt");
         },
         {}, "",
         [] {
           sweep_setup quick = critic_sweep_setup;
           quick.hidden_sizes = {5, 70};
           quick.passes = 2;
           random_source random(3);
           run_record record;
           run_sweep(random, quick, record);
         }});
}

// The preparation steps that write several files, one test each.
const set_case& preparation(const std::string& name) {
  static const set_case cases[] = {
      {"experimental", registered_set("experimental"), put_scene_data_set, prepare({"experimental"}), ""},
      {"lang-hidden", registered_set("lang-hidden"),
       [](random_source& random) {
         put(random_values(random, 50, 216), "./lang/lang_hidden_1.txt");
         put(random_values(random, 6, 216), "./lang/lang_desired_1.txt");
       },
       prepare({"lang-hidden"}), ""},
      {"action-sequences", registered_set("action-sequences"),
       [](random_source& random) {
         put_randstart_files(random);
         put(random_values(random, 3, 216), "desired.txt");
       },
       prepare({"action-sequences"}), ""},
      {"critic-data", registered_set("critic-data"), [](random_source&) { put_step_logs(6000); }, prepare({"critic-data"}), ""},
      {"esn-weights", registered_set("esn-weights"), put_randstart_files, prepare({"esn-weights", "--seed", "3"}), ""},
      {"scene-classifier", scene_weight_set(), put_scene_data_set,
       prepare({"scene-classifier", "--passes", "2", "--seed", "5"}), ""},
  };
  for (const set_case& c : cases)
    if (c.name == name) return c;
  ADD_FAILURE() << name;
  return cases[0];
}

class PreparationSet : public testing::TestWithParam<std::string> {};

TEST_P(PreparationSet, WrittenAllOrNone) { check(preparation(GetParam())); }

INSTANTIATE_TEST_SUITE_P(ResultSetFiles, PreparationSet,
                         testing::Values("experimental", "lang-hidden", "action-sequences", "critic-data",
                                         "esn-weights", "scene-classifier"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
}  // namespace
