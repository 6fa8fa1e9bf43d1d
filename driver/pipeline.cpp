/*
 * Runs the pipeline's steps one after another as child processes and gathers a table row from
 * each. pipeline_run first makes sure that the options parse, that groundlab-prepare lies beside
 * the running binary, that the lock can be passed on and that logs/ exists. For a step with an
 * experiment it builds a command line, which run_child starts and waits for; the outcome comes
 * back through the results log, not through the child's output. A step's figure may draw on the
 * records gathered before it, so the order of steps matters. The first failed step ends the run
 * before results.md is opened.
 */
#include "driver/pipeline.h"

#include "driver/pipeline_options.h"
#include "driver/pipeline_steps.h"
#include "driver/workdir_lock.h"
#include "experiments/experiment_registry.h"
#include "experiments/run_record.h"
#include "numerics/atomic_file.h"
#include "rl/cacla_setup.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A file that cannot be opened gives no lines. pipeline_run relies on this when it counts the
// records before the results log exists.
std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last line of a log, for the progress display.
std::string last_line(const std::string& path, std::size_t width) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  const std::streamoff size = in.tellg();
  // Reads at most the last 512 bytes, so the cost of a progress update does not grow with the log.
  const std::streamoff from = size > 512 ? size - 512 : 0;
  in.seekg(from);
  std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  // A carriage return counts as a line break too: for a program that redraws its line,
  // \"10%\\r20%\\n\" gives \"20%\".
  const std::size_t cut = tail.find_last_of("\r\n");
  std::string line = cut == std::string::npos ? tail : tail.substr(cut + 1);
  // A tab would take more than one column and upset the padded progress line.
  std::erase(line, '\t');
  return line.substr(0, width);
}

// Runs argv with standard input fed from `typed` and standard output and
// error into `log`, showing the progress line meanwhile; gives its exit
// status, or -1 with `why` saying why it could not start or did not exit.
int run_child(const std::vector<std::string>& argv, const std::string& typed, const std::string& log,
              const std::string& label, bool tty, double& seconds, std::string& why) {
  int in[2];
  if (pipe(in) != 0) {
    why = std::string("cannot make its input pipe: ") + std::strerror(errno);
    return -1;
  }
  // Truncates the log of an earlier run. O_CLOEXEC closes this descriptor in the child, which
  // keeps the copies made on 1 and 2.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    why = "cannot write its log \"" + log + "\": " + std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  // The child must not keep the write end of its own input pipe, or it would never see the end of
  // that input.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = clock_type::now();
  pid_t pid;
  // args[0] is used as a path, with no search through PATH. The call returns the error number
  // itself, which is why strerror gets spawned and not errno.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out);
  if (spawned != 0) {
    why = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    close(in[1]);
    return -1;
  }
  if (!typed.empty()) {
    const std::string line = typed + "\n";
    if (write(in[1], line.data(), line.size()) < 0) {
      // The child reads nothing more; it sees the end of its input.
    }
  }
  // Closing the write end is what gives the child its end of input, so a step that reads words
  // stops instead of waiting for more.
  close(in[1]);

  int status = 0;
  int last_report = 0;
  for (int tick = 1;; ++tick) {
    // Polls instead of blocking, so that progress can be shown meanwhile. With a pause of 200 ms,
    // the end is noticed up to about 0.2 s late, and the printed time includes that delay.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) {
      why = std::string("cannot wait for it: ") + std::strerror(errno);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Every fifth tick gets past this line, so the display is renewed about once a second.
    if (tick % 5) continue;
    const double now = seconds_since(start);
    if (tty) {
      std::printf("\r%s %6.0f s  %-50s", label.c_str(), now, last_line(log, 50).c_str());
    } else if (static_cast<int>(now) >= last_report + 30) {
      // Without a terminal, a line appears at least 30 s after the last one: a report at 30.4 s
      // stores 30, and the next is due from 60 s.
      last_report = static_cast<int>(now);
      std::printf("%s still running after %d s: %s\n", label.c_str(), last_report, last_line(log, 60).c_str());
    }
    std::fflush(stdout);
  }
  seconds = seconds_since(start);
  if (tty)
    std::printf("\r%s %6.1f s  %-50s\n", label.c_str(), seconds, "done");
  else
    std::printf("%s %.1f s\n", label.c_str(), seconds);
  std::fflush(stdout);
  // An exit status lies between 0 and 255, so it cannot be mistaken for the -1 that stands for a
  // failure to start or to exit.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  why = WIFSIGNALED(status) ? std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                                  strsignal(WTERMSIG(status)) + ")"
                            : "it did not exit";
  return -1;
}

bool reads_learner_weights(const experiment& e) {
  // Compares the registry's spelling exactly; \"cacla/\" without the leading \"./\" would not
  // match.
  for (const std::string& path : e.reads)
    if (path == "./cacla/") return true;
  return false;
}

std::string file_name_of(std::string label) {
  // Keeps the log a single file directly in logs/: the label \"replay a/b\" becomes
  // \"replay-a-b\".
  for (char& c : label)
    if (c == ' ' || c == '/') c = '-';
  return label;
}

// Why a step's record shows it failed: a file it should have written that
// it did not write; empty when none.
std::string missing_output(const experiment& e, const json& record) {
  // Goes by the shapes noted in the record, not by what is on disk. Directories (a trailing slash)
  // and paths under the placeholder DIR/ are not checked, since they name no fixed file.
  const json& shapes = record.at("figures").at("shapes");
  for (const std::string& path : e.writes)
    if (!path.empty() && path.back() != '/' && path.rfind("DIR/", 0) != 0 && !shapes.contains(path)) return path;
  return "";
}
}  // namespace

int pipeline_run(const std::vector<std::string>& args, std::uint32_t seed) {
  pipeline_settings settings;
  settings.seed = seed;
  std::string why;
  if (!pipeline_options_parse(args, settings, why)) {
    std::fprintf(stderr, "groundlab: %s\n", why.c_str());
    return 2;
  }
  const std::vector<pipeline_step> steps = pipeline_steps(settings);

  std::error_code error;
  // The link leads to the running binary whatever argv[0] or the working directory is, so the
  // companion programs are looked for beside it.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const std::string prepare = (self.parent_path() / "groundlab-prepare").string();
  if (error || access(prepare.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "groundlab: the pipeline needs groundlab-prepare beside groundlab (%s)\n", prepare.c_str());
    return 2;
  }
  const std::string here = fs::current_path().string();
  // Every step works under the lock that this run holds (main took it).
  if (!workdir_lock_pass_down()) {
    std::fprintf(stderr, "groundlab: the pipeline holds no lock on the working directory to pass to its steps\n");
    return 2;
  }
  fs::create_directories("logs", error);
  if (error) {
    std::printf("pipeline: cannot create the directory \"logs\" for the steps' output: %s; nothing was run\n",
                error.message().c_str());
    return 1;
  }

  const bool tty = isatty(1);
  const auto started = clock_type::now();
  int total = 0;
  // Steps without an experiment start no process; they add a row worked out from earlier records
  // and are not counted in \"[ 3/12]\".
  for (const pipeline_step& s : steps)
    if (!s.experiment.empty()) ++total;

  std::vector<json> records;
  std::vector<std::string> rows;
  int number = 0;
  std::string log;
  std::string label;
  // Captures by reference, so it reports the number, label and log as they stand when it is
  // called. It returns 1 so that callers can write return fail(...).
  auto fail = [&](const std::string& why) {
    std::printf("\npipeline: step %d (%s) failed: %s\n", number, label.c_str(), why.c_str());
    const std::vector<std::string> lines = lines_of(log);
    if (!lines.empty()) {
      std::printf("pipeline: the last lines of its output (%s):\n", log.c_str());
      // Shows at most 15 lines: with 40 in the log it starts at index 25.
      for (std::size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i)
        std::printf("    %s\n", lines[i].c_str());
    }
    std::printf("pipeline: stopped after %.1f s; nothing after this step was run\n", seconds_since(started));
    return 1;
  };

  for (const pipeline_step& step : steps) {
    char key = step.summary_key;
    // Stays null for a step without an experiment and is still added to records, which therefore
    // holds one entry for each finished step.
    json record = nullptr;
    double wall = -1;
    if (!step.experiment.empty()) {
      const experiment* e = experiment_by_name(step.experiment);
      if (!e) return fail("no experiment is called \"" + step.experiment + "\"");
      key = e->key;
      ++number;
      char shown[160];
      std::snprintf(shown, sizeof shown, "[%2d/%d] %-30s", number, total, step.label.c_str());
      label = step.label;
      char name[32];
      std::snprintf(name, sizeof name, "logs/%02d-", number);
      log = name + file_name_of(step.label) + ".log";

      // The learner's steps (those reading its weights) get the --learner file.
      std::vector<std::string> learner;
      if (!cacla_learner_file().empty() && reads_learner_weights(*e)) learner = {"--learner", cacla_learner_file()};
      std::vector<std::string> argv;
      // Three ways to run a step: an experiment with its own program runs that, one with a key
      // runs through this same binary with the step's seed, and the others go to
      // groundlab-prepare.
      if (e->program) {
        argv = {(self.parent_path() / e->program).string()};
        argv.insert(argv.end(), learner.begin(), learner.end());
        argv.insert(argv.end(), step.arguments.begin(), step.arguments.end());
        if (access(argv[0].c_str(), X_OK) != 0) return fail("the pipeline needs " + argv[0]);
      } else if (e->key) {
        argv = {self.string(), "--seed", std::to_string(step.seed), "--world", "builtin", "--no-windows"};
        argv.insert(argv.end(), learner.begin(), learner.end());
        argv.insert(argv.end(), {"run", e->name});
      } else {
        argv = {prepare, e->name};
        argv.insert(argv.end(), step.arguments.begin(), step.arguments.end());
        if (std::string(e->name) == "workspace") argv.push_back(here);
      }
      // The results log keeps the records of earlier runs, so the count taken before the start
      // marks where this step's own lines begin.
      const std::size_t records_before = lines_of(results_log_path).size();
      double seconds = 0;
      std::string why;
      const int status = run_child(argv, step.typed, log, shown, tty, seconds, why);
      if (status < 0) return fail(why);
      const std::vector<std::string> lines = lines_of(results_log_path);
      for (std::size_t i = records_before; i < lines.size(); ++i) {
        // Parses without exceptions: a damaged line is discarded and skipped. If several lines
        // match the experiment, the last one counts.
        json r = json::parse(lines[i], nullptr, false);
        if (!r.is_discarded() && r.is_object() && r.value("experiment", "") == e->name) record = std::move(r);
      }
      // The run's own reason, from its record, says more than the status.
      if (status != 0) {
        const bool said = record.is_object() && record.contains("error") && record.at("error").is_string();
        return fail("exit status " + std::to_string(status) +
                    (said ? ": " + record.at("error").get<std::string>() : ""));
      }
      // Exit status 0 is not enough; a step that left no record of its own counts as failed.
      if (record.is_null()) return fail("it left no record in " + std::string(results_log_path));
      const std::string missing = missing_output(*e, record);
      if (!missing.empty()) return fail("it did not write \"" + missing + "\"");
      // The table shows the time the experiment recorded for itself, not the one run_child
      // measured around the whole process.
      wall = record.at("wall_seconds").get<double>();
    }
    std::string figure;
    try {
      // A missing or wrongly typed field throws a json exception, which is reported as this step's
      // failure instead of ending the program.
      figure = step.figure(pipeline_view{record, records, settings});
    } catch (const json::exception& x) {
      return fail(std::string("its record lacks a figure (") + x.what() + ")");
    }
    if (figure.empty()) return fail("its record holds no usable figure");
    records.push_back(std::move(record));
    char time_cell[32] = "";
    // A negative wall means that no process ran, and the time cell stays empty.
    if (wall >= 0) std::snprintf(time_cell, sizeof time_cell, "%.1f s", wall);
    rows.push_back("| " + step.row + " | " + (key ? std::string("\"") + key + "\"" : std::string()) + " | " + figure +
                   " | " + time_cell + " |");
  }

  atomic_file out("results.md");
  if (!out.stream()) return 1;
  std::fprintf(out.stream(), "# groundlab demo results\n\n");
  std::fprintf(out.stream(),
               "Built-in world, seed %u (step k runs with seed %u + k + 2; each step's seed is in results.jsonl), "
               "%d training runs of key l.\n",
               settings.seed, settings.seed, settings.cacla_runs);
  std::fprintf(out.stream(), "Whole pipeline %.1f s.\n\n", seconds_since(started));
  std::fprintf(out.stream(), "| step | key | figure | wall time |\n|---|---|---|---|\n");
  for (const std::string& row : rows) std::fprintf(out.stream(), "%s\n", row.c_str());
  std::fprintf(out.stream(), "\nLogs of every step are in logs/, the learning curves in curves/.\n");
  // The pictures a step drew (the filmed replay), listed under the table.
  for (const json& r : records)
    if (r.is_object() && r.at("figures").contains("pictures")) {
      // Expects that an experiment whose record lists pictures is in the registry and has its own
      // program, as that name is printed here.
      std::fprintf(out.stream(), "\nPictures of the arm in the nine replay episodes (%s):\n\n",
                   experiment_by_name(r.at("experiment").get<std::string>())->program);
      for (const json& picture : r.at("figures").at("pictures"))
        std::fprintf(out.stream(), "- %s\n", picture.get<std::string>().c_str());
    }
  if (!out.commit()) return 1;
  std::printf("\n");
  // Reads the finished file back from disk, so this has to follow the commit.
  for (const std::string& line : lines_of("results.md")) std::printf("%s\n", line.c_str());
  return 0;
}
