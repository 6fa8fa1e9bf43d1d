/*
 * Puts one check in front of showing and waiting, so callers need not ask whether a display
 * exists. An exception from either call sets a process-wide flag, and from then on both return at
 * once.
 */
#include "vision/display.h"

#include "numerics/image_library.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
bool windows_allowed = true;
// Set once the window system refused us, so the warning comes only once.
bool display_failed = false;

// Nothing clears the flag again, so display_windows_allow(true) does not bring the windows back
// after a failure.
void give_up(const std::string& why) {
  display_failed = true;
  std::printf("WARNING: cannot show the display windows (%s); continuing without them\n", why.c_str());
}
}  // namespace

void display_windows_allow(bool allowed) { windows_allowed = allowed; }

bool display_active() {
  if (!windows_allowed || display_failed) return false;
  const char* display = std::getenv("DISPLAY");
  // A DISPLAY that is set but empty counts as none.
  return display && *display;
}

void display_show(const char* window, const cv::Mat& image) {
  if (!display_active() || image.empty()) return;
  try {
    window_show(window, image);
  } catch (const cv::Exception& e) {
    give_up(e.msg);
  } catch (const image_library_error& e) {
    give_up(e.what());
  }
}

void display_wait(int milliseconds) {
  if (!display_active()) return;
  try {
    window_wait_key(milliseconds);
  } catch (const cv::Exception& e) {
    give_up(e.msg);
  } catch (const image_library_error& e) {
    give_up(e.what());
  }
}
