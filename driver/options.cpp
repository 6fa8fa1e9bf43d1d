#include "driver/options.h"

#include "experiments/experiment_registry.h"
#include "numerics/cli_words.h"
#include "rl/cacla_setup.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

// A bad command line: the one line to print, without the program's name.
struct usage_error {
  std::string line;
};

bool parse_seed(const std::string& text, std::uint32_t& seed) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v > 0xffffffffull) return false;
  seed = static_cast<std::uint32_t>(v);
  return true;
}

bool whole_number(const std::string& text, int lo, int hi, int& value) {
  if (!std::regex_match(text, std::regex("[0-9]{1,9}"))) return false;
  value = std::stoi(text);
  return value >= lo && value <= hi;
}

// The option an ArgumentMismatch is about: the first it names.
std::string option_of(const CLI::ParseError& e) {
  std::smatch found;
  const std::string what = e.what();
  return std::regex_search(what, found, std::regex("--[a-z-]+")) ? found.str() : what;
}

// An option with one value; given again, the last one counts.
void single(CLI::App& app, const char* name, std::string& into) {
  app.add_option(name, into)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Options of run --pipeline, kept as words for the pipeline to check.
void add_pipeline_option(CLI::App& run, const char* name, run_request& r) {
  run.add_option_function<std::string>(name, [&r, name](const std::string& value) {
    r.pipeline_args.insert(r.pipeline_args.end(), {name, value});
  })->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::App* add_run(CLI::App& app, program_options& o) {
  CLI::App* run = app.add_subcommand("run", "run experiments by name, or the whole pipeline");
  run->set_help_flag();
  run->add_flag("-h,--help", o.run_args.help);
  run->add_flag("--pipeline", o.run_args.pipeline);
  for (const char* name : {"--cacla-runs", "--scene", "--query"}) add_pipeline_option(*run, name, o.run_args);
  run->add_option("names", o.run_args.names);
  run->allow_extras();
  return run;
}

CLI::App* add_sweep(CLI::App& app, program_options& o, std::vector<std::string>& files, std::string& jobs,
                    std::vector<std::string>& task) {
  sweep_request& s = o.sweep_args;
  CLI::App* sweep = app.add_subcommand("sweep", "run a study of seeds x variants");
  sweep->set_help_flag();
  sweep->add_flag("-h,--help", s.help);
  for (auto [name, into] : {std::pair{"--dir", &s.dir}, {"--engine", &s.engine},
                            {"--slurm-partition", &s.slurm.partition}, {"--slurm-time", &s.slurm.time},
                            {"--summarize", &s.summarize}})
    single(*sweep, name, *into);
  single(*sweep, "--jobs", jobs);
  sweep->add_option("--slurm-arg", s.slurm.args)->allow_extra_args(false);
  sweep->add_flag("--no-wait", [&s](std::int64_t) { s.slurm.wait = false; });
  sweep->add_flag("--wait-for-jobs", s.wait_for_jobs);
  sweep->add_option("--task", task)->expected(2);
  sweep->add_option("file", files);
  sweep->allow_extras();
  return sweep;
}

void check_program_options(const CLI::App& app, const program_options& o) {
  if (!app.remaining().empty()) throw usage_error{"unknown option \"" + app.remaining()[0] + "\" (see --help)"};
  if (app.count("--workdir") && o.workdir.empty()) throw usage_error{"--workdir needs a directory"};
  if (!o.world.empty() && o.world != "builtin" && o.world != "yarp")
    throw usage_error{"--world must be \"builtin\" or \"yarp\", not \"" + o.world + "\""};
  if (app.count("--learner") && o.learner.empty()) throw usage_error{"--learner needs a settings file"};
}

// The words of run are checked when it runs (after the lock, like the
// experiments' names); here only the first word that is no option of it is
// found.
void check_run(const CLI::App& run, run_request& r) {
  const std::vector<std::string> extra = run.remaining();
  if (!extra.empty()) r.stray = extra[0];
  else if (r.pipeline && !r.names.empty()) r.stray = r.names[0];
  else if (!r.pipeline && !r.pipeline_args.empty()) r.stray = r.pipeline_args[0];
}

// Whether sweep was given anything beside the option `alone`.
bool others_given(const CLI::App& sweep, const std::string& alone) {
  for (const CLI::Option* o : sweep.get_options())
    if (o->get_name() != alone && o->count() > 0) return true;
  return false;
}

void check_sweep(const CLI::App& sweep, sweep_request& s, const std::vector<std::string>& files,
                 const std::string& jobs, const std::vector<std::string>& task) {
  if (s.help) return;
  if (!sweep.remaining().empty()) throw usage_error{"sweep has no option \"" + sweep.remaining()[0] + "\" (see sweep --help)"};
  if (sweep.count("--summarize")) {
    if (sweep.count("--summarize") != 1 || others_given(sweep, "--summarize")) throw usage_error{"sweep --summarize needs one study directory"};
    s.what = sweep_request::action::summarize;
    return;
  }
  if (sweep.count("--task")) {
    if (sweep.count("--task") != 2 || others_given(sweep, "--task") || !whole_number(task[0], 0, 1000000000, s.task))
      throw usage_error{"sweep --task needs a task number and a study directory"};
    s.dir = task[1];
    s.what = sweep_request::action::task;
    return;
  }
  if (sweep.count("--dir") && s.dir.empty()) throw usage_error{"sweep --dir needs a directory"};
  if (s.engine != "local" && s.engine != "slurm")
    throw usage_error{"sweep --engine must be \"local\" or \"slurm\", not \"" + s.engine + "\""};
  if (sweep.count("--jobs") && !whole_number(jobs, 1, 100000, s.jobs))
    throw usage_error{"sweep --jobs needs a whole number from 1 to 100000, not \"" + jobs + "\""};
  if (files.size() > 1) throw usage_error{"sweep takes one study file, not also \"" + files[1] + "\""};
  if (files.empty()) throw usage_error{"sweep needs a study file (see sweep --help)"};
  s.file = files[0];
  const slurm_options& slurm = s.slurm;
  if (s.engine == "local" && (!slurm.partition.empty() || !slurm.time.empty() || !slurm.args.empty() || !slurm.wait))
    throw usage_error{"the --slurm-* options and --no-wait need --engine slurm"};
}

// The line for an option given without its value.
std::string missing_value(const CLI::App* run, const CLI::App* sweep, const std::string& option) {
  if (sweep->parsed()) {
    if (option == "--summarize") return "sweep --summarize needs one study directory";
    if (option == "--task") return "sweep --task needs a task number and a study directory";
    return "sweep " + option + " needs a value";
  }
  if (run->parsed()) return "run --pipeline " + option + " needs a value";
  return "option " + option + " needs a value";
}

}  // namespace

bool parse_options(int argc, char** argv, program_options& o) {
  CLI::App app("groundlab");
  app.set_help_flag();
  app.add_flag("-h,--help", o.help);
  app.add_flag("--list", o.list);
  app.add_flag("--no-windows", o.no_windows);
  std::string seed;
  for (auto [name, into] : {std::pair{"--seed", &seed}, {"--workdir", &o.workdir}, {"--world", &o.world},
                            {"--learner", &o.learner}})
    single(app, name, *into);
  app.allow_extras();
  CLI::App* run = add_run(app, o);
  std::vector<std::string> files, task;
  std::string jobs;
  CLI::App* sweep = add_sweep(app, o, files, jobs, task);
  try {
    try {
      app.parse(cli_words({argv + 1, argv + argc}));
    } catch (const CLI::ArgumentMismatch& e) {
      throw usage_error{missing_value(run, sweep, option_of(e))};
    }
    check_program_options(app, o);
    if (app.count("--seed")) {
      std::uint32_t value;
      if (!parse_seed(seed, value))
        throw usage_error{"--seed needs a whole number from 0 to 4294967295, not \"" + seed + "\""};
      o.seed = value;
    }
    o.run = run->parsed();
    if (o.run) check_run(*run, o.run_args);
    o.sweep = sweep->parsed();
    if (o.sweep) check_sweep(*sweep, o.sweep_args, files, jobs, task);
  } catch (const usage_error& e) {
    std::fprintf(stderr, "groundlab: %s\n", e.line.c_str());
    return false;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "groundlab: %s (see --help)\n", e.what());
    return false;
  }
  return true;
}

bool learner_file_read(const char* program, const std::string& path, bool absolute, learner_file& file) {
  nlohmann::json overrides;
  std::string error;
  if (!cacla_settings_read(path, overrides, error)) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return false;
  }
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(path, ec);
  file = {absolute && !ec ? whole.string() : path, std::move(overrides)};
  return true;
}
