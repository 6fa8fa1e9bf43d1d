/*
 * Turns argv into a program_options in two passes. CLI11 first sorts the words into flags and
 * strings; then the check functions judge the combination, convert the texts and throw a
 * usage_error for what does not fit. The options are bound to local strings and vectors of
 * options_read, so the parse and the checks both have to run within it. Placement is judged before
 * values, and after that either sweep or run is checked in detail. The learner file is read by a
 * separate call, which main makes once the options are known.
 */
#include "driver/options.h"

#include "driver/link_select.h"
#include "experiments/experiment_registry.h"
#include "numerics/command_line.h"
#include "pipeline/pipeline_options.h"
#include "rl/cacla_setup.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

bool parse_seed(const std::string& text, std::uint32_t& seed) {
  // strtoull would accept a sign and wrap a negative number, turning \"-1\" into a huge value, so
  // a leading sign is refused up front.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // errno catches a number too large for 64 bits, *end catches trailing text as in \"12x\", and
  // the last test keeps to 32 bits: 4294967295 passes, 4294967296 does not.
  if (errno != 0 || *end != '\0' || v > 0xffffffffull) return false;
  seed = static_cast<std::uint32_t>(v);
  return true;
}

bool whole_number(const std::string& text, int lo, int hi, int& value) {
  // At most nine digits, so stoi cannot overflow: 999999999 fits an int. The pattern also rules
  // out signs, blanks and the empty text.
  if (!std::regex_match(text, std::regex("[0-9]{1,9}"))) return false;
  value = std::stoi(text);
  return value >= lo && value <= hi;
}

// The program's own options, which run takes too and sweep does not.
const char* const program_option_names[] = {"--seed", "--workdir", "--world", "--learner", "--no-windows"};

// An option with one value; given again, the last one counts.
void single(CLI::App& app, const char* name, std::string& into) {
  app.add_option(name, into)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Options of run --pipeline, kept as words for the pipeline to check.
void add_pipeline_option(CLI::App& run, const char* name, std::vector<std::string>& words) {
  // Name and value go in as neighbouring words, the form pipeline_options_parse reads. The lambda
  // holds words by reference, so the vector must outlive the parse.
  run.add_option_function<std::string>(name, [&words, name](const std::string& value) {
    words.insert(words.end(), {name, value});
  })->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// run's words; the program's options may stand among them.
CLI::App* add_run(CLI::App& app, program_options& o, std::vector<std::string>& names,
                  std::vector<std::string>& pipeline) {
  CLI::App* run = app.add_subcommand("run", "run experiments by name, or the whole pipeline");
  // Takes away CLI11's own help flag, which would end the parse with an exception; --help becomes
  // a plain flag that main answers.
  run->set_help_flag();
  run->add_flag("-h,--help", o.run_args.help);
  run->add_flag("--pipeline", o.run_args.pipeline);
  for (const char* name : {"--cacla-runs", "--scene", "--query"}) add_pipeline_option(*run, name, pipeline);
  run->add_option("NAME", names);
  run->allow_extras();
  // Hands options that run does not know to the parent app, so \"run --seed 7 NAME\" sets the
  // program's seed. sweep does without this, since it takes none of them.
  run->fallthrough();
  return run;
}

CLI::App* add_sweep(CLI::App& app, program_options& o, std::vector<std::string>& files, std::string& jobs,
                    std::vector<std::string>& task) {
  sweep_request& s = o.sweep_args;
  CLI::App* sweep = app.add_subcommand("sweep", "run a study of seeds x variants");
  sweep->set_help_flag();
  sweep->add_flag("-h,--help", s.help);
  // The first std::pair fixes the element type, so the entries after it can be bare braces.
  for (auto [name, into] : {std::pair{"--dir", &s.dir}, {"--engine", &s.engine},
                            {"--slurm-partition", &s.slurm.partition}, {"--slurm-time", &s.slurm.time},
                            {"--summarize", &s.summarize}})
    single(*sweep, name, *into);
  single(*sweep, "--jobs", jobs);
  // One word for each use, so in \"--slurm-arg A study.json\" the second word is still the FILE.
  // Repeated uses add up in the vector.
  sweep->add_option("--slurm-arg", s.slurm.args)->allow_extra_args(false);
  // Clears wait instead of setting a member of its own; check_sweep takes the cleared value as the
  // sign that --no-wait was given.
  sweep->add_flag("--no-wait", [&s](std::int64_t) { s.slurm.wait = false; });
  sweep->add_flag("--wait-for-jobs", s.wait_for_jobs);
  sweep->add_option("--task", task)->expected(2);
  sweep->add_option("FILE", files);
  sweep->allow_extras();
  return sweep;
}

// The first of the program's own options on the command line; "" when none.
std::string program_option_given(const CLI::App& app) {
  // Options that fell through from run are recorded with the app as well, so they are found here
  // wherever they stood.
  for (const CLI::Option* given : app.parse_order())
    for (const char* name : program_option_names)
      if (given->check_name(name)) return name;
  return "";
}

// --list prints the table and nothing else; sweep takes none of the
// program's options; run and sweep are one or the other.
void check_placement(const CLI::App& app, const CLI::App& run, const CLI::App& sweep, const program_options& o) {
  if (run.parsed() && sweep.parsed()) throw usage_error("run and sweep do not go together (see --help)");
  const std::string given = program_option_given(app);
  if (o.list && (run.parsed() || sweep.parsed()))
    throw usage_error(std::string("--list runs nothing: it takes no ") + (run.parsed() ? "run" : "sweep"));
  if (o.list && !given.empty()) throw usage_error("--list takes no other option, not " + given);
  if (sweep.parsed() && !given.empty())
    throw usage_error("sweep takes none of the program's options, not " + given + " (see sweep --help)");
}

void check_program_options(const CLI::App& app, const std::string& seed, program_options& o) {
  // Presence decides, not the text: an empty --seed value is refused instead of quietly falling
  // back to the clock.
  if (app.count("--seed")) {
    std::uint32_t value;
    if (!parse_seed(seed, value))
      throw usage_error("--seed needs a whole number from 0 to 4294967295, not " + quote(seed));
    o.seed = value;
  }
  world_name_check(o.world);
}

// The experiments named, each one that a key runs.
void choose_experiments(const std::vector<std::string>& names, run_request& r) {
  if (names.empty()) throw usage_error("run needs experiment names or --pipeline (see run --help)");
  for (const std::string& name : names) {
    const experiment* e = experiment_by_name(name);
    if (!e) throw usage_error("no experiment is called " + quote(name) + " (see groundlab --list)");
    // Tested before the key, so that an entry with its own program is not reported as a
    // preparation step when it has no key.
    if (e->program) throw usage_error(quote(name) + " is run by its own program: " + e->program);
    if (!e->key)
      throw usage_error(quote(name) + " is a preparation step; run it with groundlab-prepare " + name);
    // Order and repeats are kept, so a name given twice is chosen twice. The pointers lead into
    // the registry.
    r.chosen.push_back(e);
  }
}

void check_run(const CLI::App& run, const std::vector<std::string>& names, const std::vector<std::string>& pipeline,
               program_options& o) {
  run_request& r = o.run_args;
  if (r.help) return;
  if (!r.pipeline) {
    for (const char* name : {"--cacla-runs", "--scene", "--query"})
      if (run.count(name)) throw usage_error(std::string("run ") + name + " needs --pipeline (see run --help)");
    choose_experiments(names, r);
    return;
  }
  if (!names.empty()) throw usage_error("run --pipeline takes no experiment names, not " + quote(names[0]));
  if (o.world != "builtin")
    throw usage_error("run --pipeline runs every step on the built-in world; it takes no --world " + o.world);
  std::string why;
  if (!pipeline_options_parse(pipeline, r.settings, why)) throw usage_error(why);
}

// The first option of sweep beside `alone` that was given; "" when none.
std::string other_given(const CLI::App& sweep, const std::string& alone) {
  // The positional FILE is among these options, so \"--summarize DIR study.json\" is refused and
  // the message names FILE.
  for (const CLI::Option* o : sweep.get_options())
    if (o->get_name() != alone && o->count() > 0) return o->get_name();
  return "";
}

void check_sweep(const CLI::App& sweep, sweep_request& s, const std::vector<std::string>& files,
                 const std::string& jobs, const std::vector<std::string>& task) {
  if (s.help) return;
  if (sweep.count("--summarize")) {
    if (const std::string other = other_given(sweep, "--summarize"); !other.empty())
      throw usage_error("sweep --summarize takes no other option or file, not " + other);
    if (sweep.count("--summarize") != 1) throw usage_error("sweep --summarize takes one study directory");
    s.what = sweep_request::action::summarize;
    return;
  }
  if (sweep.count("--task")) {
    if (const std::string other = other_given(sweep, "--task"); !other.empty())
      throw usage_error("sweep --task takes no other option or file, not " + other);
    // count gives words, not uses: \"--task 3 DIR\" counts 2. It is tested first, so task[0] is
    // converted only when both words are there.
    if (sweep.count("--task") != 2 || !whole_number(task[0], 0, 1000000000, s.task))
      throw usage_error("sweep --task needs a task number from 0 to 1000000000 and a study directory, not " +
                        quote(task[0]));
    s.dir = task[1];
    s.what = sweep_request::action::task;
    return;
  }
  if (s.engine != "local" && s.engine != "slurm")
    throw usage_error("sweep --engine must be \"local\" or \"slurm\", not " + quote(s.engine));
  // Without --jobs the request keeps its default number.
  if (sweep.count("--jobs") && !whole_number(jobs, 1, 100000, s.jobs))
    throw usage_error("sweep --jobs needs a whole number from 1 to 100000, not " + quote(jobs));
  if (files.size() > 1) throw usage_error("sweep takes one study file, not also " + quote(files[1]));
  if (files.empty()) throw usage_error("sweep needs a study file (see sweep --help)");
  s.file = files[0];
  const slurm_options& slurm = s.slurm;
  // --wait-for-jobs is not tested here and passes with either engine.
  if (s.engine == "local" && (!slurm.partition.empty() || !slurm.time.empty() || !slurm.args.empty() || !slurm.wait))
    throw usage_error("the --slurm-* options and --no-wait need --engine slurm");
}

}  // namespace

program_options options_read(int argc, char** argv) {
  program_options o;
  CLI::App app;
  app.set_help_flag();
  app.add_flag("-h,--help", o.help);
  app.add_flag("--list", o.list);
  app.add_flag("--no-windows", o.no_windows);
  std::string seed;
  for (auto [name, into] : {std::pair{"--seed", &seed}, {"--workdir", &o.workdir}, {"--world", &o.world},
                            {"--learner", &o.learner}})
    single(app, name, *into);
  app.allow_extras();
  std::vector<std::string> names, pipeline;
  CLI::App* run = add_run(app, o, names, pipeline);
  std::vector<std::string> files, task;
  std::string jobs;
  CLI::App* sweep = add_sweep(app, o, files, jobs, task);
  command_line_parse(app, {argv + 1, argv + argc});
  // Returns before the checks and before o.sweep is set, so main prints the general page even if
  // the other words would have been refused.
  if (o.help) return o;
  check_placement(app, *run, *sweep, o);
  o.sweep = sweep->parsed();
  // The seed and world checks are skipped for sweep, as check_placement has already refused those
  // options beside it.
  if (o.sweep) {
    check_sweep(*sweep, o.sweep_args, files, jobs, task);
    return o;
  }
  check_program_options(app, seed, o);
  o.run = run->parsed();
  if (o.run) check_run(*run, names, pipeline, o);
  return o;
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
  // The path is resolved against the current directory, so this must run before main changes to
  // --workdir. If it cannot be resolved, it is kept as given.
  file = {absolute && !ec ? whole.string() : path, std::move(overrides)};
  return true;
}
