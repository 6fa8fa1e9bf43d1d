/*
 * Draws a study's learning curves as one PNG per action. It writes a numbered data file per
 * variant and one gnuplot script into the pictures directory, then runs gnuplot there and waits
 * for it. The script refers to data and pictures by bare file name, so it works only with that
 * directory as the current one.
 */
#include "driver/study_pictures.h"

#include "driver/study_dir.h"
#include "driver/task_results.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;

// A gnuplot single-quoted string: only the quote itself is doubled.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// NaN is spelled out because printf may write it with a sign, as "-nan"; gnuplot takes "NaN" as a
// missing value.
std::string number(double x) {
  if (std::isnan(x)) return "NaN";
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", x);
  return text;
}

// Runs gnuplot on the script in dir; its messages go to gnuplot.log there.
bool run_gnuplot(const std::string& dir, std::string& error) {
  const std::string log = (fs::path(dir) / "gnuplot.log").string();
  // Close-on-exec affects only this descriptor: the copies that the spawn makes as 1 and 2 stay
  // open in gnuplot.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    error = log + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  char program[] = "gnuplot", script[] = "learning.gnuplot";
  char* argv[] = {program, script, nullptr};
  pid_t pid;
  // posix_spawnp returns its error number instead of setting errno, hence strerror(spawned) below.
  // The file actions run in the child in the order they were added.
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  if (spawned != 0) {
    error = std::string("cannot start gnuplot for the pictures: ") + std::strerror(spawned);
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait before gnuplot has ended, so EINTR means wait again.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) break;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "gnuplot failed to draw the pictures; see " + log;
    return false;
  }
  return true;
}
}  // namespace

bool study_pictures_draw(const std::string& dir, const std::vector<variant_curve>& curves,
                         std::vector<std::string>& pictures, std::string& error) {
  const std::string where = (fs::path(dir) / "pictures").string();
  std::error_code ec;
  // The error code isn't looked at; a directory that could not be made shows up when the first
  // file is written into it.
  fs::create_directories(where, ec);
  for (std::size_t v = 0; v < curves.size(); ++v) {
    std::string data = "# block, then mean, interval low, interval high of point, touch, push\n";
    for (const curve_point& p : curves[v].points) {
      data += std::to_string(p.block);
      for (int a = 0; a < 3; ++a) {
        for (double x : {p.mean[a], p.lo[a], p.hi[a]}) {
          data += ' ';
          data += number(x);
        }
      }
      data += "\n";
    }
    // Files are numbered from 1 in the order of curves, which keeps variant names out of file
    // names; the script below counts the same way.
    if (!study_write_file((fs::path(where) / ("learning-" + std::to_string(v + 1) + ".dat")).string(), data, error))
      return false;
  }
  std::string script =
      "# Learning curves of the study's variants: mean reward per learning step\n"
      "# per block of 300 training episodes, with 95 % bootstrap intervals.\n"
      "set terminal pngcairo size 900,560 noenhanced\n"
      "set key bottom right\n"
      "set grid\n"
      "set xlabel 'block of 300 training episodes'\n"
      "set ylabel 'mean reward per learning step'\n"
      "set style fill transparent solid 0.2 noborder\n";
  std::vector<std::string> written;
  for (int a = 0; a < 3; ++a) {
    const std::string action = action_names_of_blocks[a];
    const std::string png = "learning-" + action + ".png";
    script += "set output " + quoted(png) + "\nset title " + quoted(action) + "\nplot ";
    for (std::size_t v = 0; v < curves.size(); ++v) {
      const std::string file = quoted("learning-" + std::to_string(v + 1) + ".dat");
      // Gnuplot counts columns from 1 and the block takes the first, so push (a = 2) has its mean
      // in column 8 and its interval in 9 and 10.
      const int mean = 2 + 3 * a;
      // The interval band comes before the line so that the line is drawn over it; both use colour
      // v + 1, which gives a variant the same colour in every picture.
      script += (v ? ", \\\n     " : "") + file + " using 1:" + std::to_string(mean + 1) + ":" +
                std::to_string(mean + 2) + " with filledcurves linecolor " + std::to_string(v + 1) +
                " notitle, \\\n     " + file + " using 1:" + std::to_string(mean) +
                " with linespoints linecolor " + std::to_string(v + 1) + " title " + quoted(curves[v].name);
    }
    script += "\n";
    written.push_back("pictures/" + png);
  }
  if (!study_write_file((fs::path(where) / "learning.gnuplot").string(), script, error)) return false;
  if (!run_gnuplot(where, error)) return false;
  // The caller's list changes only once gnuplot has succeeded; its paths are relative to dir.
  pictures = written;
  return true;
}
