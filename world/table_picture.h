// The picture of the table's surface from which the vision learns the
// table's colour, and writing camera pictures as PNG files.
#pragma once

#include "link/link.h"

#include <string>

// The table top as the right camera shows it at the scene posture (head 0,
// 0, 0, -30, 8; torso 0, 0, 20), cut from the rendered empty table.
rgb_frame table_picture();

// The frame encoded as PNG into png; false with error set (naming `name`)
// when there is no picture or it cannot be encoded.
bool png_of(const rgb_frame& frame, const std::string& name, std::string& png, std::string& error);

// Writes the frame as a PNG file, replacing the file only when complete;
// false after one error line naming the file.
bool write_png(const rgb_frame& frame, const std::string& path);
