// Reading "command_desc.txt", the readable record of the scene data set:
// one line per sample, "box cyl sph red green blue q_box" (shapes and
// colours at locations 0, 1, 2, then the query word).
#pragma once

#include <string>
#include <vector>

struct scene_description {
  int shapes[3];   // shape code per location: 0 box, 1 cylinder, 2 sphere
  int colours[3];  // colour code per location: 0 red, 1 green, 2 blue
  int query;       // 0 box, 1 cylinder, 2 sphere, 3 red, 4 green, 5 blue
};

// Reads the first `count` lines of the file. A missing file, fewer lines, a
// line that is not seven known words, or a layout that does not hold every
// shape and every colour once, prints one line naming the file (and line)
// and returns false.
bool scene_descriptions_read(const std::string& path, std::size_t count, std::vector<scene_description>& out);

// The location that answers the query (each shape and colour stands once).
int scene_answer(const scene_description& d);
