// Every program that groundlab starts is started here: the pipeline's steps,
// a study's tasks and their pipelines, sbatch and the other Slurm commands,
// gnuplot. A child never outlives its parent: it is sent SIGKILL when the
// process that started it ends, however that ends (PR_SET_PDEATHSIG), and a
// child_process still running when its owner goes is killed with its group.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Where one of a child's standard streams goes.
struct stdio_plan {
  enum class kind { inherit, null, file, pipe, to_stdout };
  kind how = kind::inherit;
  std::string path;  // file: read (input) or truncated and written (output)

  static stdio_plan inherit() { return {}; }
  static stdio_plan null() { return {kind::null, ""}; }
  static stdio_plan file(std::string path) { return {kind::file, std::move(path)}; }
  // Input: fed from child_options::input; output: read by child_process::collect.
  static stdio_plan pipe() { return {kind::pipe, ""}; }
  // Standard error only: where standard output goes.
  static stdio_plan to_stdout() { return {kind::to_stdout, ""}; }
};

struct child_options {
  std::vector<std::string> argv;  // argv[0] is a path, or a name looked up on PATH with search_path
  bool search_path = false;
  std::string directory;          // the child's working directory; empty: ours
  stdio_plan in, out, err;
  std::string input;              // in = pipe: written to the child, then its input ends
  bool own_group = false;         // leads a process group of its own (signals reach its children too)
};

// How a child ended.
struct child_status {
  bool exited = false;  // with a code; else ended by a signal
  int code = 0;
  int signal = 0;
  // Killed by its parent for running past its time limit (seconds).
  double overran = 0;

  static child_status from_wait(int wait_status);
  bool success() const { return exited && code == 0; }
  // "exit 3", "killed by signal 11 (Segmentation fault)" or "killed after
  // running past its time limit of 60 s".
  std::string description() const;
};

// "15 (Terminated)".
std::string signal_text(int signal);

class child_process {
 public:
  // Starts the child; started() says whether it runs, error() why not.
  explicit child_process(const child_options& options);
  ~child_process();
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  child_process(child_process&& other) noexcept;

  bool started() const { return pid_ > 0; }
  // Why it did not start: the system's reason, and whether it was one of
  // the streams (a file that cannot be opened, a pipe) or the program.
  const std::string& error() const { return error_; }
  bool stream_failed() const { return stream_failed_; }
  pid_t pid() const { return pid_; }

  // True when the child has ended, with status set; does not block.
  bool ended(child_status& status);
  // Waits for the end; with a time limit (seconds, > 0) gives false when the
  // child still runs after it.
  bool wait(child_status& status, double time_limit = 0);
  // Reads the child's piped standard output and error to their end, then
  // waits for it.
  child_status collect(std::string& out, std::string& err);
  // The same within a time limit (seconds): a child still running then, or
  // still holding its output open, is killed with its group, and the status
  // says it overran.
  child_status collect(std::string& out, std::string& err, double time_limit);
  // Waits at most time_limit seconds, then kills the child (and its group)
  // and says so in the status.
  child_status wait_or_kill(double time_limit);
  // Sends sig to the child (to its whole group when it leads one).
  void signal(int sig) const;
  // SIGKILL to the child (and its group), then waits for it.
  child_status kill();
  // SIGKILL to what is left of the group it led (programs it started and
  // left running), after it ended.
  void kill_leftovers() const;

 private:
  pid_t pid_ = -1;
  pid_t group_ = -1;  // the group it leads, kept after it ended
  bool own_group_ = false;
  int out_fd_ = -1, err_fd_ = -1;
  std::string error_;
  bool stream_failed_ = false;
};

// Runs a program to its end with no input and gives what it printed.
struct child_output {
  bool started = false;  // false: the program could not be run (see error)
  int status = -1;       // exit status; -1 when it did not exit normally
  std::string out, err;
  std::string error;     // why it could not be run
};
child_output child_output_of(const std::vector<std::string>& argv);

// The path of the running program, read once from /proc/self/exe; empty
// (with why) when it cannot be read.
const std::string& running_program_path(std::string* why = nullptr);
