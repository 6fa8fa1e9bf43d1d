/*
 * Runs a one-node Slurm cluster for tests out of a scratch directory, with its own key, ports and
 * configuration. The constructor points SLURM_CONF at that configuration and calls start(), which
 * brings up munged, then slurmctld and slurmd, and polls until the node is idle. Each process goes
 * through spawn(), which records its pid in daemons_ for start() to watch and the destructor to
 * stop. If starting fails, failure_ holds the reason followed by the ends of the logs. The
 * destructor clears the job queue, ends the daemons in reverse order and puts SLURM_CONF back.
 */
#include "slurm_cluster.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. spawn() passes it on, so the daemons inherit the
// SLURM_CONF set by the constructor.
extern char** environ;

namespace {
namespace fs = std::filesystem;

// A port nobody listens on now (the kernel's pick for port 0).
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t size = sizeof a;
  // Stays -1 when any of the socket calls below fails.
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// The daemons live in sbin, which a test's PATH may lack.
std::string find_program(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Added at the end, so a program found through the caller's own PATH wins.
  path += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t to = path.find(':', from);
    const std::string dir = path.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // An empty PATH entry stands for the current directory.
    const std::string candidate = (fs::path(dir.empty() ? "." : dir) / name).string();
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (to == std::string::npos) break;
    from = to + 1;
  }
  return "";
}

std::string tail_of(const std::string& path, std::size_t count) {
  std::deque<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > count) lines.pop_front();
  }
  std::string text;
  for (const std::string& l : lines) text += "    " + l + "\n";
  return text;
}

bool node_idle() {
  const run_result r = run_program(find_program("sinfo"), "-h -o %T", "");
  // While the controller does not answer yet, sinfo fails; that counts as not idle, so the caller
  // can simply poll again.
  return r.status == 0 && r.output.find("idle") != std::string::npos;
}
}  // namespace

slurm_cluster::slurm_cluster() {
  // The flag tells a variable that was unset from one set to an empty text, which the destructor
  // must restore differently. The value is copied because setenv below may invalidate the pointer.
  if (const char* c = std::getenv("SLURM_CONF")) {
    had_conf_ = true;
    previous_conf_ = c;
  }
  // Must precede start(): the daemons and the client commands such as sinfo take it from the
  // environment.
  setenv("SLURM_CONF", conf().c_str(), 1);
  started_ = start();
  if (!started_) failure_ += "\n" + logs();
}

// True means only that the process was created; whether the daemon works is for start() to find
// out. On false, failure_ says why.
bool slurm_cluster::spawn(const std::string& program, const std::vector<std::string>& args, const std::string& out) {
  const std::string path = find_program(program);
  if (path.empty()) {
    failure_ = program + " is not installed (scripts/test installs slurmctld, slurmd and munge)";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, dir_.file(out).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Comes after the open of descriptor 1, so that errors land in the same file as the output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // These pointers lead into the strings of argv, so argv must be complete by now and stay
  // unchanged until the spawn.
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    failure_ = "cannot start " + path;
    return false;
  }
  daemons_.push_back(pid);
  return true;
}

bool slurm_cluster::start() {
  const std::string root = dir_.path().string();
  fs::create_directories(root + "/munge");
  fs::create_directories(root + "/state");
  fs::create_directories(root + "/spool");
  chmod((root + "/munge").c_str(), 0700);
  {
    // The inner scope closes the key file, so all 1024 bytes are written out before its mode
    // changes and munged reads it.
    std::ofstream key(root + "/munge/munge.key", std::ios::binary);
    std::random_device source;
    for (int i = 0; i < 1024; ++i) key.put(static_cast<char>(source() & 0xff));
  }
  chmod((root + "/munge/munge.key").c_str(), 0400);
  const std::string socket = root + "/munge/munge.socket";
  if (!spawn("munged", {"--foreground", "--force", "--socket=" + socket, "--key-file=" + root + "/munge/munge.key",
                        "--pid-file=" + root + "/munge/munged.pid", "--log-file=" + root + "/munged.log",
                        "--seed-file=" + root + "/munge/munged.seed"},
             "munged.out"))
    return false;
  // Waits up to 50 x 100 ms = 5 s. The socket has to exist before the Slurm daemons start, as they
  // authenticate through it.
  for (int i = 0; i < 50 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!fs::exists(socket)) {
    failure_ = "munged did not open its socket " + socket;
    return false;
  }

  const int controller_port = free_port(), node_port = free_port();
  // hardware_concurrency() may return 0 when the count is unknown, and the node needs at least one
  // CPU.
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  std::ofstream conf_file(conf());
  conf_file << "ClusterName=groundlabtest\n"
            << "SlurmctldHost=localhost(127.0.0.1)\n"
            << "SlurmctldPort=" << controller_port << "\nSlurmdPort=" << node_port << "\n"
            << "SlurmUser=root\nSlurmdUser=root\n"
            << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << socket << "\n"
            << "StateSaveLocation=" << root << "/state\nSlurmdSpoolDir=" << root << "/spool\n"
            << "SlurmctldPidFile=" << root << "/slurmctld.pid\nSlurmdPidFile=" << root << "/slurmd.pid\n"
            << "SlurmctldLogFile=" << root << "/slurmctld.log\nSlurmdLogFile=" << root << "/slurmd.log\n"
            << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
            << "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
            << "JobCompType=jobcomp/filetxt\nJobCompLoc=" << root << "/jobcomp.txt\n"
            << "SchedulerType=sched/builtin\nSelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
            << "MpiDefault=none\nReturnToService=2\nMailProg=/bin/true\n"
            << "NodeName=localhost NodeAddr=127.0.0.1 CPUs=" << cpus << " State=UNKNOWN\n"
            << "PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP\n";
  // Flushes the configuration to disk before the daemons read it.
  conf_file.close();
  // With -D the daemon stays in the foreground, so the recorded pid remains its own and can be
  // waited for and signalled.
  if (!spawn("slurmctld", {"-D", "-i", "-f", conf()}, "slurmctld.out")) return false;
  if (!spawn("slurmd", {"-D", "-N", "localhost", "-f", conf()}, "slurmd.out")) return false;
  // 60 rounds of 500 ms make the 30 s named in the message below, not counting the time sinfo
  // takes.
  for (int i = 0; i < 60; ++i) {
    if (node_idle()) return true;
    for (pid_t pid : daemons_)
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        failure_ = "a Slurm daemon ended while starting";
        // The process has been reaped and its pid may be reused, so the destructor must not signal
        // it. Erasing inside the loop works only because the function returns at once.
        std::erase(daemons_, pid);
        return false;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  failure_ = "the node did not come up idle within 30 s";
  return false;
}

std::string slurm_cluster::logs() const {
  std::string text;
  for (const char* name : {"munged.out", "munged.log", "slurmctld.out", "slurmctld.log", "slurmd.out", "slurmd.log"})
    if (fs::exists(dir_.file(name))) text += std::string(name) + ":\n" + tail_of(dir_.file(name), 20);
  return text;
}

slurm_cluster::~slurm_cluster() {
  if (started_) {
    // Jobs still queued or running end before their node does.
    run_program(find_program("scancel"), "--user=root", "");
    // Gives the jobs about 10 s to leave the queue; a failing squeue ends the wait as well.
    for (int i = 0; i < 40; ++i) {
      const run_result r = run_program(find_program("squeue"), "-h", "");
      if (r.status != 0 || r.output.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
  // Last started, first stopped: munged goes last because the Slurm daemons depend on it.
  for (auto it = daemons_.rbegin(); it != daemons_.rend(); ++it) {
    kill(*it, SIGTERM);
    bool ended = false;
    // Up to 10 s for each daemon to end by itself before it is killed.
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = waitpid(*it, nullptr, WNOHANG) == *it;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
      kill(*it, SIGKILL);
      // Blocks until the killed process is reaped, so that no zombie is left behind.
      waitpid(*it, nullptr, 0);
    }
  }
  if (had_conf_)
    setenv("SLURM_CONF", previous_conf_.c_str(), 1);
  else
    unsetenv("SLURM_CONF");
}
