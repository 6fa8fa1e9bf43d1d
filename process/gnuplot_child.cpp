/*
 * Describes a gnuplot run without starting it; output and error stay inherited.
 */
#include "process/gnuplot_child.h"

child_options gnuplot_child(const std::string& script) {
  child_options o;
  o.argv = {"gnuplot"};
  o.search_path = true;
  o.in = stdio_plan::pipe();
  o.input = script;
  return o;
}
