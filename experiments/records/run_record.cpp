#include "experiments/records/run_record.h"

#include "numerics/failure_line.h"
#include "numerics/gsl_owners.h"
#include "numerics/random_source.h"

#include <nlohmann/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
  return text;
}

bool is_file_path(const std::string& path) { return !path.empty() && path.back() != '/'; }
}  // namespace

run_record::run_record(const std::vector<std::string>& outputs) {
  for (const std::string& path : outputs)
    if (is_file_path(path)) outputs_at_start_[path] = state_of(path);
}

void run_record::figure(const std::string& name, nlohmann::json value) { figures_[name] = std::move(value); }

void run_record::figure_append(const std::string& name, nlohmann::json value) {
  figures_[name].push_back(std::move(value));
}

run_record::file_state run_record::state_of(const std::string& path) {
  file_state s;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modified_s = st.st_mtim.tv_sec;
    s.modified_ns = st.st_mtim.tv_nsec;
  }
  return s;
}

bool run_record::wrote(const std::string& path) const {
  const auto it = outputs_at_start_.find(path);
  if (it == outputs_at_start_.end()) return false;
  const file_state& before = it->second;
  const file_state after = state_of(path);
  // A replaced file is a new inode; an appended one grows or is touched.
  return after.exists && (!before.exists || before.device != after.device || before.inode != after.inode ||
                          before.size != after.size || before.modified_s != after.modified_s ||
                          before.modified_ns != after.modified_ns);
}

bool results_log_append(const std::string& path, const std::string& line) {
  // The whole line in one write() on a descriptor opened for appending, so
  // that a reader never sees half a record, even with several writers. A
  // short write is followed by one for the rest, which says why it stopped.
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot append the run's record: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // A file whose last line has no newline (an editor removed it) would glue
  // this record onto that line, and spoil both: start on a line of its own.
  std::string text = line;
  struct stat st;
  char last = '\n';
  if (fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
    text.insert(text.begin(), '\n');
  std::size_t done = 0;
  off_t start = -1;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    // With O_APPEND the line went to the end as it was at this write.
    if (done == 0) start = lseek(fd, 0, SEEK_CUR) - n;
    done += static_cast<std::size_t>(n);
  }
  // A short write (a full disk, a file size limit) left part of the line:
  // cut it off, so that the next record does not glue onto it.
  if (error && start >= 0 && ftruncate(fd, start) != 0)
    std::fprintf(stderr, "%s: cannot cut off the part of the run's record that was written: %s\n", path.c_str(),
                 std::strerror(errno));
  close(fd);
  if (error)
    std::fprintf(stderr, "%s: the run's record was not written: %s\n", path.c_str(), std::strerror(error));
  return error == 0;
}

nlohmann::json text_file_shape(const std::string& path) {
  std::ifstream in(path);
  std::size_t rows = 0, columns = 0;
  for (std::string line; std::getline(in, line) && !line.empty(); ++rows) {
    if (rows > 0) continue;
    std::istringstream words(line);
    for (std::string w; words >> w;) ++columns;
  }
  return {rows, columns};
}

int run_recorded(const run_context& context, const experiment& e, const experiment_arguments& args) {
  const failure_watch failures;
  run_record noted(e.writes);
  const std::string start = utc_now();
  const auto wall_start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  int status = 0;
  try {
    status = e.run(context, noted, args);
  } catch (const allocation_failure& x) {
    // Whatever the run had made is released on the way out; its outputs
    // were not published.
    failure_line("ERROR: %s; the run stops\n", x.what());
  } catch (const std::bad_alloc&) {
    failure_line("ERROR: not enough memory; the run stops\n");
  }
  const std::clock_t cpu_end = std::clock();
  const auto wall_end = std::chrono::steady_clock::now();
  std::fflush(stdout);
  const std::optional<std::string> failure = failures.reason();
  if (failure && status == 0) status = 1;

  nlohmann::json figures = noted.figures();
  nlohmann::json shapes = nlohmann::json::object();
  for (const std::string& path : e.writes)
    if (noted.wrote(path)) shapes[path] = text_file_shape(path);
  figures["shapes"] = std::move(shapes);

  // In the order a reader looks for them.
  nlohmann::ordered_json record;
  record["experiment"] = e.name;
  record["key"] = e.key ? nlohmann::ordered_json(std::string(1, e.key)) : nlohmann::ordered_json(nullptr);
  const std::optional<std::uint32_t> seed = context.random.seed_given();
  record["seed"] = seed ? nlohmann::ordered_json(*seed) : nlohmann::ordered_json(nullptr);
  record["start"] = start;
  record["wall_seconds"] = std::chrono::duration<double>(wall_end - wall_start).count();
  record["cpu_seconds"] = static_cast<double>(cpu_end - cpu_start) / CLOCKS_PER_SEC;
  record["status"] = status;
  if (status != 0) record["error"] = failure ? *failure : "status " + std::to_string(status);
  record["figures"] = nlohmann::ordered_json(figures);
  const std::string log =
      noted.directory().empty() ? results_log_path : noted.directory() + "/" + results_log_path;
  // A run whose record is lost has failed: nothing tells what it did.
  if (!results_log_append(log, record.dump() + "\n") && status == 0) status = 1;
  return status;
}
