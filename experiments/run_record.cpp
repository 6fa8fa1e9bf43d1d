/*
 * Wraps the run of an experiment with timing and file checks and appends the result as one JSON
 * line. While the experiment runs, a file-wide pointer directs the figures it reports into the
 * record being built. Declared output files are compared before and after, and those that changed
 * have their shapes noted.
 */
#include "experiments/run_record.h"

#include "numerics/random_source.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Points at a local of run_recorded while the experiment runs and is null otherwise, which is how
// the figure functions know to drop a value.
nlohmann::json* figures_in_progress = nullptr;

struct file_state {
  bool exists = false;
  timespec modified{};
  off_t size = 0;
};

// A missing path, or one that is not a regular file, gives the default state with exists false.
file_state state_of(const std::string& path) {
  file_state s;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    s.exists = true;
    s.modified = st.st_mtim;
    s.size = st.st_size;
  }
  return s;
}

// A file counts as changed when it is new or differs in size or modification time, down to
// nanoseconds. One that the run removed does not count.
bool changed(const file_state& before, const file_state& after) {
  return after.exists && (!before.exists || before.size != after.size ||
                          before.modified.tv_sec != after.modified.tv_sec ||
                          before.modified.tv_nsec != after.modified.tv_nsec);
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
  return text;
}

// One write() of the whole line on a descriptor opened for appending, so
// that a reader never sees half a record, even with several writers.
void append_line(const std::string& line) {
  const int fd = open(results_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot append the run's record: %s\n", results_log_path, std::strerror(errno));
    return;
  }
  const ssize_t written = write(fd, line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size()))
    std::fprintf(stderr, "%s: the run's record was not written whole\n", results_log_path);
  close(fd);
}

// A declared path ending in a slash names a directory and gets no shape.
bool is_file_path(const std::string& path) { return !path.empty() && path.back() != '/'; }
}  // namespace

void run_figure(const std::string& name, nlohmann::json value) {
  if (figures_in_progress) (*figures_in_progress)[name] = std::move(value);
}

void run_figure_append(const std::string& name, nlohmann::json value) {
  // The first append finds a null value, which push_back turns into an array; a figure already
  // holding a number or text would make it throw.
  if (figures_in_progress) (*figures_in_progress)[name].push_back(std::move(value));
}

nlohmann::json text_file_shape(const std::string& path) {
  std::ifstream in(path);
  std::size_t rows = 0, columns = 0;
  // The loop header counts each row, while the body counts words in the first only. Two lines of
  // three values give [2, 3]; an unreadable file gives [0, 0].
  for (std::string line; std::getline(in, line) && !line.empty(); ++rows) {
    if (rows > 0) continue;
    std::istringstream words(line);
    for (std::string w; words >> w;) ++columns;
  }
  return {rows, columns};
}

int run_recorded(const experiment& e, const experiment_arguments& args) {
  // Taken before the run and kept in the order of e.writes, since the comparison below pairs them
  // by index.
  std::vector<file_state> before;
  for (const std::string& path : e.writes) before.push_back(state_of(path));

  nlohmann::json figures = nlohmann::json::object();
  figures_in_progress = &figures;
  const std::string start = utc_now();
  // The steady clock is immune to system time changes. The CPU clock covers the whole process, so
  // several threads can push it above wall time.
  const auto wall_start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  const int status = e.run(args);
  const std::clock_t cpu_end = std::clock();
  const auto wall_end = std::chrono::steady_clock::now();
  figures_in_progress = nullptr;
  std::fflush(stdout);

  nlohmann::json shapes = nlohmann::json::object();
  for (std::size_t i = 0; i < e.writes.size(); ++i)
    if (is_file_path(e.writes[i]) && changed(before[i], state_of(e.writes[i])))
      shapes[e.writes[i]] = text_file_shape(e.writes[i]);
  // Set after the run, so it replaces any figure the experiment itself named "shapes".
  figures["shapes"] = std::move(shapes);

  // In the order a reader looks for them.
  nlohmann::ordered_json record;
  record["experiment"] = e.name;
  record["key"] = e.key ? nlohmann::ordered_json(std::string(1, e.key)) : nlohmann::ordered_json(nullptr);
  const std::optional<std::uint32_t> seed = random_seed_given();
  record["seed"] = seed ? nlohmann::ordered_json(*seed) : nlohmann::ordered_json(nullptr);
  record["start"] = start;
  record["wall_seconds"] = std::chrono::duration<double>(wall_end - wall_start).count();
  record["cpu_seconds"] = static_cast<double>(cpu_end - cpu_start) / CLOCKS_PER_SEC;
  record["status"] = status;
  // The figures were collected in a plain json object, so they appear sorted by name, unlike the
  // fields around them.
  record["figures"] = nlohmann::ordered_json(figures);
  append_line(record.dump() + "\n");
  return status;
}
