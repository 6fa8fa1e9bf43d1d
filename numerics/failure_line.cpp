/*
 * Formats a failure, prints it unless a capture is open on this thread, and keeps its reason.
 * Captures form a per-thread stack linked through outer_, and a reason goes to the innermost one
 * alone. With none open it goes to first_reason, which all threads share until failure_clear
 * empties it.
 */
#include "numerics/failure_line.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
std::optional<std::string> first_reason;
thread_local failure_capture* innermost_capture = nullptr;

// The line as a reason: its first line, without the "ERROR" that opens it.
std::string reason_of(std::string text) {
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  for (const char* opening : {"ERROR: ", "ERROR "})
    if (text.rfind(opening, 0) == 0) return text.substr(std::string(opening).size());
  return text;
}
}  // namespace

void failure_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // The measuring pass uses up its argument list, so the printing pass needs a separate one.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::vector<char> text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  if (!innermost_capture) std::fputs(text.data(), stdout);
  failure_note(reason_of(text.data()));
}

void failure_note(const std::string& reason) {
  std::optional<std::string>& first = innermost_capture ? innermost_capture->reason_ : first_reason;
  if (!first) first = reason;
}

std::optional<std::string> failure_reason() { return first_reason; }

void failure_clear() { first_reason.reset(); }

failure_capture::failure_capture() : outer_(innermost_capture) { innermost_capture = this; }

// Captures must end in reverse order of creation, or innermost_capture would point at a destroyed
// one.
failure_capture::~failure_capture() { innermost_capture = outer_; }
