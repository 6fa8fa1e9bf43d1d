// A picture drawn by gnuplot into memory: the script (its data inline)
// goes to gnuplot's standard input and the PNG comes back on its standard
// output, so that the caller checks it whole before any file is replaced.
// A picture written by gnuplot in place could be cut short by a full disk
// with gnuplot still saying it succeeded.
#pragma once

#include <string>

// A PNG written to its end: the signature first, the IEND chunk last.
bool complete_png(const std::string& bytes);

// Draws the script's one picture into png. False with error set (naming
// `name`, what gnuplot said or why it could not run) when gnuplot fails,
// overruns its time limit or gives no complete picture.
bool gnuplot_picture(const std::string& script, const std::string& name, std::string& png, std::string& error);
