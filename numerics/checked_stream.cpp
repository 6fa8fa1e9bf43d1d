/*
 * Builds a stdio stream whose writes and close go through the class's own callbacks, so that the
 * first errno is kept in a state shared with them. Both constructors end in open_fd. Text passes
 * from stdio's buffer to write_cookie, and flush, sync and close then combine stdio's result with
 * the stored error.
 */
#include "numerics/checked_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

ssize_t checked_stream::write_cookie(void* cookie, const char* data, size_t size) {
  auto* s = static_cast<state*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(s->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!s->error) s->error = n < 0 ? errno : EIO;
      // stdio takes a short count as the end of this write and sets its
      // error flag; the reason stays here.
      return static_cast<ssize_t>(done);
    }
    // After a partial write the loop offers the rest: if 4 of 10 bytes went out, the next call
    // gets 6 from data + 4.
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int checked_stream::close_cookie(void* cookie) {
  auto* s = static_cast<state*>(cookie);
  if (s->fd < 0) return 0;
  const int result = ::close(s->fd);
  if (result != 0 && !s->error) s->error = errno;
  s->fd = -1;
  return result;
}

void checked_stream::open_fd(int fd) {
  // The state lives on the heap because stdio holds its raw address as the cookie, which must stay
  // valid when the object is moved.
  state_ = std::make_unique<state>();
  state_->fd = fd;
  const cookie_io_functions_t io = {nullptr, &checked_stream::write_cookie, nullptr, &checked_stream::close_cookie};
  stream_ = fopencookie(state_.get(), "w", io);
  if (!stream_) {
    open_error_ = errno;
    ::close(fd);
    state_.reset();
  }
}

checked_stream::checked_stream(const std::string& path, const char* mode) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    open_error_ = errno;
    return;
  }
  open_fd(fd);
}

checked_stream::checked_stream(int fd) { open_fd(fd); }

checked_stream::~checked_stream() {
  if (stream_) std::fclose(stream_);
}

checked_stream::checked_stream(checked_stream&& other) noexcept
    : state_(std::move(other.state_)), stream_(other.stream_), open_error_(other.open_error_) {
  other.stream_ = nullptr;
}

checked_stream& checked_stream::operator=(checked_stream&& other) noexcept {
  if (this != &other) {
    // The old stream is closed before state_ is replaced, since closing still writes to the old
    // state.
    if (stream_) std::fclose(stream_);
    state_ = std::move(other.state_);
    stream_ = other.stream_;
    open_error_ = other.open_error_;
    other.stream_ = nullptr;
  }
  return *this;
}

bool checked_stream::flush() {
  if (!stream_) return false;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
    // stdio can report a failure that no callback recorded; EIO keeps error() from being 0 then.
    if (!state_->error) state_->error = EIO;
    return false;
  }
  return state_->error == 0;
}

bool checked_stream::sync() {
  if (!flush()) return false;
  if (::fsync(state_->fd) != 0) {
    state_->error = errno;
    return false;
  }
  return true;
}

bool checked_stream::close() {
  if (!stream_) return false;
  // Flushing first catches write errors, as the result of fclose is not looked at.
  const bool flushed = flush();
  std::fclose(stream_);  // the cookie's close records a failure in error
  stream_ = nullptr;
  return flushed && state_->error == 0;
}
