// The right arm's solid shape: upper arm, forearm, palm and the hand's
// fingers as boxes placed by the arm's kinematics.
#pragma once

#include "world/arm_kinematics.h"

// The fingers are those of the simulated robot's hand with its finger joints
// where the program leaves them (all at zero, so spread wide): the index
// stands out on the thumb's side across the hand, the middle finger
// forward, the ring and little fingers (one body) out on the other side,
// and the thumb across from the wrist's end of the palm.
enum arm_segment {
  upper_arm = 0,
  forearm,
  palm,
  index_finger,
  middle_finger,
  ring_little_fingers,
  thumb,
  arm_segment_count
};
constexpr int first_finger = index_finger;
constexpr int finger_count = arm_segment_count - first_finger;

struct arm_box {
  rigid pose;  // centre and axes
  vec3 size;   // full edge lengths along the pose's axes
};

struct arm_body {
  arm_box box[arm_segment_count];
  // The part of each finger whose skin feels, its last fingertip_length:
  // fingertip[f] belongs to segment first_finger + f.
  arm_box fingertip[finger_count];
};

// The palm: a box around the simulator's hand body (whose centre it reports
// as the hand), about 3 cm from the chain's palm centre towards the wrist,
// as far as its skin feels; the offset is in the palm's own frame (below).
constexpr double palm_thickness = 0.026;
constexpr double palm_width = 0.060;
constexpr double palm_length = 0.070;
constexpr vec3 palm_offset = {0.006, -0.005, -0.030};
constexpr double fingertip_length = 0.018;

// A finger in the palm's own frame (metres): x along the palm's normal, y
// across the palm (towards the thumb), z along the hand's axis (wrist
// through palm centre). From its root at the palm's edge to its tip, with
// its thickness (along x) and width.
struct finger_shape {
  vec3 root, tip;
  double thickness, width;
};
// Where the simulator's skin feels each fingertip (measured by probing it).
extern const finger_shape finger_shapes[finger_count];

arm_body right_arm_body(const arm_frames& frames);
