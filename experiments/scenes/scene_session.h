// What the scene routines keep between menu commands for the whole run: the
// scene a later "c" builds is the one typed for "o", and the query typed for
// "c" is the one a later "o" encodes. Nothing resets them.
#pragma once

#include <cstddef>

namespace scene_session {

// A scene code word holds at most this many characters.
inline constexpr std::size_t scene_code_max = 11;

// The scene code: shapes of locations 0..2 then their colours. Starts as a
// red cylinder, a green sphere and a blue box.
extern char scene_code[scene_code_max + 1];
// The query code last read by "c" (-1 for a word that is not a query).
extern int query_code;
// The group index; nothing changes it.
extern int group_index;

}  // namespace scene_session
