/*
 * Wraps one detection in a camera connection: connect, read, convert, detect, show, disconnect.
 * The robot variant only finds the camera and reports when there is none.
 */
#include "vision/objects_image_get.h"

#include "numerics/failure_line.h"
#include "robot/sim_robot.h"
#include "vision/detect_objects.h"
#include "vision/display.h"
#include "vision/frame_to_bgr.h"

#include <cstdio>

cv::Mat objects_image_read(camera_link& camera) {
  // Connected for one read only, so every look gets a fresh frame.
  camera.connect();
  rgb_frame frame;
  if (!camera.read(frame)) {
    camera.disconnect();
    failure_line("ERROR: no camera frame from \"%s\"\n", camera_source);
    return {};
  }
  cv::Mat image = frame_to_bgr(frame);
  cv::Mat result;
  // An empty picture skips detection, since frame_to_bgr has already printed the error line.
  if (!image.empty()) result = detect_objects(image);
  if (!result.empty()) {
    display_show("objekty", result);
    display_wait(1000);
  }
  // Reached after a failed conversion or detection too; on success the camera stays connected
  // during the key wait.
  camera.disconnect();
  return result;
}

cv::Mat objects_image_get(sim_robot& robot) {
  camera_link* camera = robot.body().camera();
  if (!camera) {
    failure_line("ERROR: no camera frame from \"%s\" (the camera port is not open)\n", camera_source);
    return {};
  }
  return objects_image_read(*camera);
}
