// What the scene keys keep between menu commands for the whole program: the
// scene a later "c" builds is the one typed for "o", and the query typed for
// "c" is the one a later "o" encodes. The program's run context holds one;
// nothing resets it.
#pragma once

#include <cstddef>

struct scene_session {
  // A scene code word holds at most this many characters.
  static constexpr std::size_t scene_code_max = 11;

  // The scene code: shapes of locations 0..2 then their colours. Starts as a
  // red cylinder, a green sphere and a blue box.
  char scene_code[scene_code_max + 1] = "csbrgb";
  // The query code last read by "c" (-1 for a word that is not a query).
  int query_code = 0;
  // The group index; nothing changes it.
  int group_index = 0;
};
