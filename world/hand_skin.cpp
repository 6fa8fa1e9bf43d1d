/*
 * Turns a bit mask of touched hand parts into a skin message of fixed length, pressed values in
 * the touched parts' blocks and zeros elsewhere.
 */
#include "world/hand_skin.h"

namespace {

// The blocks each part fills.
struct part_blocks {
  unsigned part;
  int first, count;
};
// Blocks 5 to 7 belong to no part here.
constexpr part_blocks layout[] = {
    {skin_index_tip, 0, 1}, {skin_middle_tip, 1, 1}, {skin_ring_little_tips, 2, 2},
    {skin_thumb_tip, 4, 1}, {skin_palm, 8, 4},
};

}  // namespace

void hand_skin_message(unsigned contacts, bottle& message) {
  double values[hand_skin_values] = {};
  for (const part_blocks& b : layout)
    if (contacts & b.part)
      for (int i = b.first * hand_skin_block; i < (b.first + b.count) * hand_skin_block; ++i)
        values[i] = hand_skin_pressed;
  message.clear();
  for (double v : values) message.add_double(v);
}
