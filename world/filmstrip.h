// A filmstrip: the pictures of one episode in rows, each with a few lines of
// caption under it and a title above them all, written as one PNG.
#pragma once

#include "link/link.h"

#include <string>
#include <vector>

struct film_frame {
  rgb_frame picture;
  std::vector<std::string> caption;
};

// Frames of different sizes are drawn at the size of the first. False (after
// one line naming the file) when there is nothing to draw or it cannot be
// written.
bool write_filmstrip(const std::string& title, const std::vector<film_frame>& frames, int columns,
                     const std::string& path);
