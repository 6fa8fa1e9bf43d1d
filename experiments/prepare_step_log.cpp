/*
 * Reads a text file of numbers, one step per line, into a matrix with one column per step, and
 * counts the words of a first line to tell a log's width. The reader gives either a completely
 * filled matrix or, after one printed message, nullptr.
 */
#include "experiments/prepare_step_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

matrix_owner step_log_read(const std::string& path, std::size_t width, std::size_t steps) {
  std::ifstream in(path);
  if (!in) {
    std::printf("%s: cannot read the step log; expected %zu steps of %zu values (key l writes it)\n", path.c_str(),
                steps, width);
    return nullptr;
  }
  matrix_owner m = make_matrix(width, steps);
  std::string line;
  std::size_t step = 0;
  // Lines past the requested steps are not read, so a longer log is accepted.
  while (step < steps && std::getline(in, line)) {
    const char* p = line.c_str();
    std::size_t n = 0;
    for (;;) {
      while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
      if (!*p) break;
      const char* token_end = p;
      while (*token_end && *token_end != ' ' && *token_end != '\t' && *token_end != '\r') ++token_end;
      char* end = nullptr;
      errno = 0;
      const double v = std::strtod(p, &end);
      // The number must fill its whole token: "1.5x" stops early and is refused, as is "1e999" for
      // its range.
      if (end != token_end || errno == ERANGE) {
        std::printf("%s: line %zu holds \"%s\", which is not a number\n", path.c_str(), step + 1,
                    std::string(p, token_end).c_str());
        return nullptr;
      }
      // Surplus values are counted but not stored, so the message below can give the line's real
      // count.
      if (n < width) gsl_matrix_set(m.get(), n, step, v);
      ++n;
      p = token_end;
    }
    if (n != width) {
      std::printf("%s: line %zu holds %zu values; expected %zu\n", path.c_str(), step + 1, n, width);
      return nullptr;
    }
    ++step;
  }
  if (step < steps) {
    std::printf("%s: holds %zu steps; at least %zu needed (train longer with key l)\n", path.c_str(), step, steps);
    return nullptr;
  }
  return m;
}

// 0 stands for an unreadable file as well as a blank first line.
std::size_t step_log_width(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return 0;
  std::istringstream words(line);
  std::size_t n = 0;
  for (std::string w; words >> w;) ++n;
  return n;
}
