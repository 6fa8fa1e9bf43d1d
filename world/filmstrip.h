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

// The filmstrip encoded as PNG into png, for the caller to publish with
// its other results. Frames of different sizes are drawn at the size of the
// first. False with error set (naming `name`) when there is nothing to draw
// or it cannot be encoded.
bool filmstrip_png(const std::string& title, const std::vector<film_frame>& frames, int columns,
                   const std::string& name, std::string& png, std::string& error);
