#include "world/arm_body.h"

namespace {

// A box from a to b with the given cross-section; `side` picks its
// orientation about the segment.
arm_box segment_box(vec3 a, vec3 b, double thickness, double width, vec3 side) {
  vec3 along = normalised(b - a);
  vec3 n = normalised(side - dot(side, along) * along);
  vec3 w = cross(along, n);  // right-handed: n x w = along
  arm_box box;
  box.pose = frame_from_axes(n, w, along, 0.5 * (a + b));
  box.size = {thickness, width, norm(b - a)};
  return box;
}

}  // namespace

arm_body right_arm_body(const arm_frames& frames) {
  const vec3 shoulder = frames.after[3].t;
  const vec3 elbow = frames.after[5].t;
  const vec3 wrist = frames.after[7].t;
  const rigid& palm_frame = frames.after[9];
  const vec3 centre = palm_frame.t;
  const vec3 normal = palm_frame.axis(2);

  arm_body body;
  body.box[upper_arm] = segment_box(shoulder, elbow, 0.05, 0.05, frames.after[5].axis(0));
  body.box[forearm] = segment_box(elbow, wrist, 0.045, 0.045, normal);

  // The hand's axis runs from the wrist through the palm centre.
  const vec3 axis = normalised(centre - wrist);
  const vec3 n = normalised(normal - dot(normal, axis) * axis);
  const vec3 w = cross(axis, n);  // right-handed: n x w = axis
  body.box[palm].pose = frame_from_axes(n, w, axis, centre);
  body.box[palm].size = {palm_thickness, palm_width, palm_length};
  body.box[fingers].pose = frame_from_axes(n, w, axis, centre + (palm_length / 2 + finger_length / 2) * axis);
  body.box[fingers].size = {finger_thickness, finger_width, finger_length};
  return body;
}
