/*
 * Gives the scene code, query code and group index their starting values.
 */
#include "experiments/scenes/scene_session.h"

namespace scene_session {

char scene_code[scene_code_max + 1] = "csbrgb";
int query_code = 0;
int group_index = 0;

}  // namespace scene_session
