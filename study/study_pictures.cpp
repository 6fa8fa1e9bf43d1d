#include "study/study_pictures.h"

#include "study/study_dir.h"
#include "study/task_results.h"

#include "process/child_process.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {
namespace fs = std::filesystem;

// A gnuplot single-quoted string: only the quote itself is doubled.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string number(double x) {
  if (std::isnan(x)) return "NaN";
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", x);
  return text;
}

// Runs gnuplot on the script in dir; its messages go to gnuplot.log there.
bool run_gnuplot(const std::string& dir, std::string& error) {
  const std::string log = (fs::path(dir) / "gnuplot.log").string();
  child_options o;
  o.argv = {"gnuplot", "learning.gnuplot"};
  o.search_path = true;
  o.directory = dir;
  o.in = stdio_plan::null();
  o.out = stdio_plan::file(log);
  o.err = stdio_plan::to_stdout();
  child_process gnuplot(o);
  if (!gnuplot.started()) {
    error = gnuplot.stream_failed() ? log + ": cannot be written: " + gnuplot.error()
                                    : "cannot start gnuplot for the pictures: " + gnuplot.error();
    return false;
  }
  child_status status;
  gnuplot.wait(status);
  if (!status.success()) {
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
      const int mean = 2 + 3 * a;
      script += (v ? ", \\\n     " : "") + file + " using 1:" + std::to_string(mean + 1) + ":" +
                std::to_string(mean + 2) + " with filledcurves linecolor " + std::to_string(v + 1) +
                " notitle, \\\n     " + file + " using 1:" + std::to_string(mean) +
                " with linespoints linecolor " + std::to_string(v + 1) + " title " + quoted(curves[v].name);
      if (!std::isnan(curves[v].yardstick[a]))
        script += ", \\\n     " + number(curves[v].yardstick[a]) + " with lines dashtype 2 linecolor " +
                  std::to_string(v + 1) + " title " + quoted(curves[v].name + " yardstick");
    }
    script += "\n";
    written.push_back("pictures/" + png);
  }
  if (!study_write_file((fs::path(where) / "learning.gnuplot").string(), script, error)) return false;
  if (!run_gnuplot(where, error)) return false;
  pictures = written;
  return true;
}
