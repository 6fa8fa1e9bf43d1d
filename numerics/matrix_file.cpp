#include "numerics/matrix_file.h"

#include "numerics/atomic_file.h"
#include "numerics/failure_line.h"
#include "numerics/number_format.h"
#include "numerics/printable_text.h"
#include "numerics/regular_file.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::string shape_text(std::size_t rows, std::size_t cols) {
  return "a " + std::to_string(rows) + " x " + std::to_string(cols) + " matrix";
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Longer than any number a matrix file holds: a token that grows past it is
// refused as soon as it does, so a huge file without separators (a sparse
// file of NULs) costs one buffer, not its size.
constexpr std::size_t token_max = 400;
// What an error line quotes of a bad token.
constexpr std::size_t token_quoted = 20;

// Reads the first rows * cols numbers of the file into `values`, streaming:
// it stops at the first token that is not a finite number and never holds
// more than the numbers read so far. When exact, the numbers after those are
// read too, counted and not kept, and any refuses the file. Prints the error
// line and returns false on failure.
bool read_numbers(const std::string& path, std::size_t rows, std::size_t cols, bool exact,
                  std::vector<double>& values) {
  const std::string expected = shape_text(rows, cols);
  std::size_t needed;
  if (__builtin_mul_overflow(rows, cols, &needed)) needed = SIZE_MAX;
  std::string why;
  const file_descriptor fd(regular_file_open(path, why));
  if (fd.get() < 0) {
    failure_line("ERROR: cannot read \"%s\": %s (expected %s)\n", path.c_str(), why.c_str(), expected.c_str());
    return false;
  }
  values.clear();
  std::size_t found = 0;  // numbers read, kept or not
  char buffer[1 << 16];
  std::string token;
  bool too_long = false;
  // Takes the complete token; false when it is no finite number.
  const auto take = [&]() {
    const std::size_t number = found + 1;
    const std::string quoted = printable_text(std::string_view(token).substr(0, token_quoted));
    char* stop = nullptr;
    const double v = too_long ? 0.0 : std::strtod(token.c_str(), &stop);
    // An embedded NUL ends strtod early, so it counts as a stray character.
    if (too_long || stop != token.c_str() + token.size()) {
      failure_line("ERROR: \"%s\": \"%s%s\" (number %zu) is not a number (expected %s)\n", path.c_str(),
                   quoted.c_str(), token.size() > token_quoted ? "..." : "", number, expected.c_str());
      return false;
    }
    // nan and inf parse as numbers, but no stored matrix holds them and
    // downstream code (the arm's joint targets, the physics) cannot use them.
    if (!std::isfinite(v)) {
      failure_line("ERROR: \"%s\": \"%s\" (number %zu) is not a finite number (expected %s)\n", path.c_str(),
                   quoted.c_str(), number, expected.c_str());
      return false;
    }
    if (values.size() < needed) values.push_back(v);
    ++found;
    token.clear();
    return true;
  };
  const auto wanted = [&] { return exact || values.size() < needed; };
  while (wanted()) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure_line("ERROR: cannot read \"%s\": %s (expected %s)\n", path.c_str(), std::strerror(errno),
                   expected.c_str());
      return false;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got && wanted(); ++i) {
      if (!is_space(buffer[i])) {
        if (token.size() < token_max) token.push_back(buffer[i]);
        else too_long = true;
        if (too_long) return take();
        continue;
      }
      if (!token.empty() && !take()) return false;
    }
  }
  if (wanted() && !token.empty() && !take()) return false;
  if (found < needed || (exact && found != needed)) {
    failure_line("ERROR: \"%s\" holds %zu numbers; %s needs %zu\n", path.c_str(), found, expected.c_str(), needed);
    return false;
  }
  return true;
}

void copy_into(const std::vector<double>& values, gsl_matrix* m) {
  for (std::size_t i = 0; i < m->size1; ++i)
    for (std::size_t j = 0; j < m->size2; ++j) m->data[i * m->tda + j] = values[i * m->size2 + j];
}

}  // namespace

matrix_owner read_matrix(const std::string& path, std::size_t rows, std::size_t cols) {
  std::vector<double> values;
  if (!read_numbers(path, rows, cols, false, values)) return nullptr;
  // Only now, with every number in hand, is the matrix's size known to be real.
  matrix_owner m = make_matrix(rows, cols);
  copy_into(values, m.get());
  return m;
}

matrix_owner read_matrix_exact(const std::string& path, std::size_t rows, std::size_t cols) {
  std::vector<double> values;
  if (!read_numbers(path, rows, cols, true, values)) return nullptr;
  matrix_owner m = make_matrix(rows, cols);
  copy_into(values, m.get());
  return m;
}

bool read_matrix_into(const std::string& path, gsl_matrix* m) {
  std::vector<double> values;
  if (!read_numbers(path, m->size1, m->size2, false, values)) return false;
  copy_into(values, m);
  return true;
}

bool write_matrix_stream(const gsl_matrix* m, FILE* stream) {
  // Rows are formatted into one buffer and written in large blocks.
  constexpr std::size_t flush_at = 1 << 18;
  std::vector<char> buffer(flush_at + format_fixed25_max + 2);
  std::size_t used = 0;
  for (std::size_t i = 0; i < m->size1; ++i) {
    const double* row = m->data + i * m->tda;
    for (std::size_t j = 0; j < m->size2; ++j) {
      used += format_fixed25(row[j], buffer.data() + used);
      buffer[used++] = ' ';
      if (used >= flush_at) {
        if (std::fwrite(buffer.data(), 1, used, stream) != used) return false;
        used = 0;
      }
    }
    buffer[used++] = '\n';
  }
  buffer[used++] = '\n';
  return std::fwrite(buffer.data(), 1, used, stream) == used;
}

bool write_matrix(const gsl_matrix* m, const std::string& name) {
  atomic_file file(name);
  if (!file.stream()) return false;
  if (!write_matrix_stream(m, file.stream())) {
    failure_line("ERROR: cannot write \"%s\": %s\n", name.c_str(), std::strerror(file.error() ? file.error() : EIO));
    return false;
  }
  return file.commit();
}
