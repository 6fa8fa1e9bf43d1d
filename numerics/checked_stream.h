// A C stream over a file descriptor that remembers why its first write
// failed. stdio keeps only an error flag, and by the time a buffered write
// reaches the disk the errno of the failing call is gone; a full disk must
// be reported as "No space left on device", not as a bare write error.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class checked_stream {
 public:
  checked_stream() = default;
  // Opens path for writing ("w": created or truncated, "a": appended to);
  // on failure get() is null and error() holds the reason.
  checked_stream(const std::string& path, const char* mode);
  // Takes over an open descriptor (closed with the stream).
  explicit checked_stream(int fd);
  ~checked_stream();
  checked_stream(checked_stream&&) noexcept;
  checked_stream& operator=(checked_stream&&) noexcept;

  FILE* get() const { return stream_; }
  explicit operator bool() const { return stream_ != nullptr; }
  // The errno of the first failure (open, write, sync or close), 0 if none.
  int error() const { return state_ ? state_->error : open_error_; }
  // Pushes the buffered text to the file; false (error() set) on failure.
  bool flush();
  // flush, then fsync: the text is on the disk when this returns true.
  bool sync();
  // flush and close; false (error() set) when anything failed.
  bool close();

 private:
  struct state {
    int fd = -1;
    int error = 0;
  };
  static ssize_t write_cookie(void* cookie, const char* data, size_t size);
  static int close_cookie(void* cookie);
  void open_fd(int fd);
  std::unique_ptr<state> state_;
  FILE* stream_ = nullptr;
  int open_error_ = 0;
};
