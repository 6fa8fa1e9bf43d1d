// The display windows of the camera pipeline. Windows are shown and the key
// wait happens only when a display is there (DISPLAY set) and windows were
// not turned off (--no-windows); otherwise both are skipped and the pipeline
// gives the same results without them.
#pragma once

#include <opencv2/core.hpp>

// Process-wide: false turns the windows off, true allows them again when a
// display is there.
void display_windows_allow(bool allowed);

// True when display_show and display_wait reach a real display.
bool display_active();

// Shows the image in the named window (created on first use, never closed).
void display_show(const char* window, const cv::Mat& image);

// Waits up to the given time for a key in the windows; the key is ignored.
void display_wait(int milliseconds);
