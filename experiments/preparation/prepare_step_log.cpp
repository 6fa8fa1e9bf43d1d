/*
 * A log is read line by line into a matrix turned on its side: line k of the file becomes column k
 * - 1. Each line is cut at blanks by hand, and each piece must be a number as a whole. Any failure
 * returns null, so a caller never gets a partly filled matrix.
 */
#include "experiments/preparation/prepare_step_log.h"
#include "numerics/failure_line.h"
#include "numerics/printable_text.h"
#include "numerics/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

matrix_owner step_log_read(const std::string& path, std::size_t width, std::size_t steps) {
  // A step's line holds `width` numbers of a few dozen characters at most.
  line_reader in(path, 64 * (width + 1));
  matrix_owner m = make_matrix(width, steps);
  std::string line;
  std::size_t step = 0;
  while (step < steps && in.next(line)) {
    // Bounded by the line's length, not by a NUL: a NUL is a stray character.
    const char* p = line.data();
    const char* const line_end = p + line.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t n = 0;
    for (;;) {
      while (p < line_end && blank(*p)) ++p;
      if (p == line_end) break;
      const char* token_end = p;
      while (token_end < line_end && !blank(*token_end)) ++token_end;
      const std::string token(p, token_end);
      char* end = nullptr;
      errno = 0;
      const double v = std::strtod(token.c_str(), &end);
      // The comparison uses the token's full length, so "1.5x" is refused, and so is a token with
      // a NUL in it, where strtod stops early. Values out of a double's range are refused too.
      if (end != token.c_str() + token.size() || errno == ERANGE) {
        failure_line("%s: line %zu holds \"%s\", which is not a number\n", path.c_str(), step + 1,
                     printable_text(token.substr(0, 40)).c_str());
        return nullptr;
      }
      // Values past the width are counted but not stored, which keeps the write inside the matrix
      // and lets the message below give the line's true count.
      if (n < width) gsl_matrix_set(m.get(), n, step, v);
      ++n;
      p = token_end;
    }
    if (n != width) {
      failure_line("%s: line %zu holds %zu values; expected %zu\n", path.c_str(), step + 1, n, width);
      return nullptr;
    }
    ++step;
  }
  if (!in.why().empty()) {
    failure_line("%s: cannot read the step log (%s); expected %zu steps of %zu values (key l writes it)\n",
                 path.c_str(), in.why().c_str(), steps, width);
    return nullptr;
  }
  if (step < steps) {
    failure_line("%s: holds %zu steps; at least %zu needed (train longer with key l)\n", path.c_str(), step, steps);
    return nullptr;
  }
  return m;
}

// This counts words without asking whether they are numbers; step_log_read is what checks them.
std::size_t step_log_width(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return 0;
  std::istringstream words(line);
  std::size_t n = 0;
  for (std::string w; words >> w;) ++n;
  return n;
}
