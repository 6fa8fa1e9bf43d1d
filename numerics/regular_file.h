// Opening a data file for reading without being stalled by what is not one:
// a FIFO, a device or a directory in a data file's place is refused from its
// status alone, before it is opened, so that a reader never blocks on it.
#pragma once

#include <cstddef>
#include <string>

// A descriptor of the regular file at path, opened for reading, or -1 with
// `why` saying what is wrong ("it is a directory", "it is not a regular
// file", or the system's reason).
int regular_file_open(const std::string& path, std::string& why);

// The whole content of the regular file at path (opened as by
// regular_file_open), or false with `why` saying what is wrong.
bool regular_file_read(const std::string& path, std::string& text, std::string& why);
// The same where the reason does not matter.
bool regular_file_read(const std::string& path, std::string& text);

// An owned descriptor, closed when its owner goes.
class file_descriptor {
 public:
  explicit file_descriptor(int fd) : fd_(fd) {}
  ~file_descriptor();
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The lines of a regular file, read as a stream. A line longer than
// max_length ends the reading: a file with no line breaks (a sparse file of
// NULs) costs one buffer, not its size.
class line_reader {
 public:
  line_reader(const std::string& path, std::size_t max_length);
  // False at the end of the file or on a failure, which why() then names.
  bool next(std::string& line);
  // Empty while nothing has failed.
  const std::string& why() const { return why_; }

 private:
  std::string why_;  // first, as the opening below fills it
  file_descriptor fd_;
  std::size_t max_length_;
  std::string pending_;
  std::size_t used_ = 0;  // of pending_, already handed out
  bool at_end_ = false;
};
