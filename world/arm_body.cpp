#include "world/arm_body.h"

// Measured on the simulator with small static boxes placed around the hand
// (fingers at zero): where each fingertip's skin feels them, less the
// probes' half size. The simulator's skin does not feel the fingers between
// root and tip; the roots are at the palm's far corners.
const finger_shape finger_shapes[finger_count] = {
    // index: out across the hand on the thumb's side
    {{-0.008, 0.020, 0.0}, {-0.008, 0.094, 0.036}, 0.012, 0.018},
    // middle: forward, a little below the palm
    {{-0.010, 0.005, 0.0}, {-0.020, 0.010, 0.086}, 0.012, 0.018},
    // ring and little, one body: out across the hand on the other side
    {{-0.010, -0.025, 0.0}, {-0.010, -0.083, 0.035}, 0.012, 0.024},
    // thumb: across from the wrist's end of the palm, above it
    {{0.008, 0.020, -0.040}, {0.015, 0.094, -0.015}, 0.014, 0.018},
};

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
  const rigid hand = frame_from_axes(n, w, axis, centre);
  body.box[palm].pose = frame_from_axes(n, w, axis, hand.apply(palm_offset));
  body.box[palm].size = {palm_thickness, palm_width, palm_length};
  for (int f = 0; f < finger_count; ++f) {
    const finger_shape& s = finger_shapes[f];
    const vec3 root = hand.apply(s.root), tip = hand.apply(s.tip);
    body.box[first_finger + f] = segment_box(root, tip, s.thickness, s.width, n);
    const vec3 tip_root = tip - fingertip_length * normalised(tip - root);
    body.fingertip[f] = segment_box(tip_root, tip, s.thickness, s.width, n);
  }
  return body;
}
