// The right hand's skin message as the simulator sends it: 192 values in 16
// blocks of 12. Blocks 0 to 4 are the fingertips (index, middle, ring,
// little, thumb), 5 to 7 unused, 8 to 11 the palm, 12 to 15 unused. A part
// that touches something has all its values at 255, the rest are 0; the
// ring and little fingers are one body, so both their blocks go together.
#pragma once

#include "link/link.h"

constexpr int hand_skin_values = 192;
constexpr int hand_skin_block = 12;
constexpr double hand_skin_pressed = 255.0;

// The skin's parts as contact bits: a fingertip f (the arm body's order:
// index, middle, ring and little, thumb) is bit f, the palm the bit after.
enum hand_skin_part : unsigned {
  skin_index_tip = 1u << 0,
  skin_middle_tip = 1u << 1,
  skin_ring_little_tips = 1u << 2,
  skin_thumb_tip = 1u << 3,
  skin_palm = 1u << 4,
};

// The message for a set of touching parts.
void hand_skin_message(unsigned contacts, bottle& message);
