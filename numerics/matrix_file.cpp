#include "numerics/matrix_file.h"

#include "numerics/atomic_file.h"
#include "numerics/number_format.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct file_closer {
  void operator()(FILE* f) const { if (f) std::fclose(f); }
};

std::string shape_text(std::size_t rows, std::size_t cols) {
  return "a " + std::to_string(rows) + " x " + std::to_string(cols) + " matrix";
}

// Reads the whole file; prints the error line and returns false on failure.
bool slurp(const std::string& path, std::size_t rows, std::size_t cols, std::string& text) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::printf("ERROR: cannot read \"%s\": it is a directory (expected %s)\n", path.c_str(),
                shape_text(rows, cols).c_str());
    return false;
  }
  std::unique_ptr<FILE, file_closer> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    std::printf("ERROR: cannot read \"%s\": %s (expected %s)\n", path.c_str(), std::strerror(errno),
                shape_text(rows, cols).c_str());
    return false;
  }
  text.clear();
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) text.append(buffer, got);
  if (std::ferror(f.get())) {
    std::printf("ERROR: cannot read \"%s\": read error (expected %s)\n", path.c_str(),
                shape_text(rows, cols).c_str());
    return false;
  }
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Parses rows*cols numbers of `text` into out (row-major, tda-aware).
bool parse_numbers(const std::string& path, const std::string& text, gsl_matrix* out) {
  const std::size_t rows = out->size1, cols = out->size2;
  const std::size_t needed = rows * cols;
  const char* p = text.c_str();
  const char* end = p + text.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < cols; ++j) {
      while (p < end && is_space(*p)) ++p;
      if (p == end) {
        std::printf("ERROR: \"%s\" holds %zu numbers; %s needs %zu\n", path.c_str(), count,
                    shape_text(rows, cols).c_str(), needed);
        return false;
      }
      char* stop = nullptr;
      double v = std::strtod(p, &stop);
      if (stop == p || (stop < end && !is_space(*stop))) {
        const char* token_end = p;
        while (token_end < end && !is_space(*token_end) && token_end - p < 20) ++token_end;
        std::printf("ERROR: \"%s\": \"%s\" (number %zu) is not a number (expected %s)\n", path.c_str(),
                    std::string(p, token_end).c_str(), count + 1, shape_text(rows, cols).c_str());
        return false;
      }
      // nan and inf parse as numbers, but no stored matrix holds them and
      // downstream code (the arm's joint targets, the physics) cannot use them.
      if (!std::isfinite(v)) {
        std::printf("ERROR: \"%s\": \"%s\" (number %zu) is not a finite number (expected %s)\n", path.c_str(),
                    std::string(p, static_cast<const char*>(stop)).substr(0, 20).c_str(), count + 1,
                    shape_text(rows, cols).c_str());
        return false;
      }
      out->data[i * out->tda + j] = v;
      ++count;
      p = stop;
    }
  }
  return true;
}

}  // namespace

matrix_owner read_matrix(const std::string& path, std::size_t rows, std::size_t cols) {
  std::string text;
  if (!slurp(path, rows, cols, text)) return nullptr;
  matrix_owner m = make_matrix(rows, cols);
  if (!parse_numbers(path, text, m.get())) return nullptr;
  return m;
}

bool read_matrix_into(const std::string& path, gsl_matrix* m) {
  std::string text;
  if (!slurp(path, m->size1, m->size2, text)) return false;
  matrix_owner scratch = make_matrix(m->size1, m->size2);
  if (!parse_numbers(path, text, scratch.get())) return false;
  gsl_matrix_memcpy(m, scratch.get());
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
    std::printf("ERROR: cannot write \"%s\": %s\n", name.c_str(), std::strerror(file.error() ? file.error() : EIO));
    return false;
  }
  return file.commit();
}
