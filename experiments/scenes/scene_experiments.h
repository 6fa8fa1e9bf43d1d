// The scene routines behind keys "g", "o" and "c": the scene data set, a
// typed scene, and the scene classifier's answer to a typed query.
#pragma once

#include "experiments/records/run_record.h"

#include "experiments/scenes/scene_session.h"
#include "link/link.h"

// Key "g": builds all 36 layouts, looks at each, and writes "input.txt"
// (1501 x 216), "desired.txt" (3 x 216) and "command_desc.txt"; on any
// failure writes none of them.
void collect_scene_data(link_backend& backend);

// Key "o": reads a scene code word, builds that scene and looks at it.
void scene_interactive(link_backend& backend, scene_session& session);

// Key "c": reads a query word into the session, builds the session's scene
// and prints the answer of the scene classifier in "save/".
void scene_with_mlp(link_backend& backend, random_source& random, scene_session& session, run_record& record);
