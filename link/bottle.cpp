/*
 * Builds a list of typed values and reads them back as numbers or text. Each add function appends
 * one value tagged with its kind, and that tag decides which field the readers use.
 */
#include "link/link.h"

#include <cstdio>

double bottle_value::as_double() const {
  switch (type) {
    case kind::integer: return integer;
    case kind::real: return real;
    default: return 0.0;
  }
}

int bottle_value::as_int() const {
  switch (type) {
    case kind::integer: return integer;
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    case kind::real: return static_cast<int>(real);
    default: return 0;
  }
}

bottle& bottle::add_string(std::string s) {
  bottle_value v;
  v.type = bottle_value::kind::string;
  v.text = std::move(s);
  values_.push_back(std::move(v));
  // Returning the bottle itself lets calls be chained.
  return *this;
}

bottle& bottle::add_int(int i) {
  bottle_value v;
  v.type = bottle_value::kind::integer;
  v.integer = i;
  values_.push_back(std::move(v));
  return *this;
}

bottle& bottle::add_double(double d) {
  bottle_value v;
  v.type = bottle_value::kind::real;
  v.real = d;
  values_.push_back(std::move(v));
  return *this;
}

std::string bottle::to_string() const {
  std::string out;
  char number[64];
  for (const bottle_value& v : values_) {
    if (!out.empty()) out += ' ';
    switch (v.type) {
      case bottle_value::kind::string: out += v.text; break;
      case bottle_value::kind::integer: out += std::to_string(v.integer); break;
      case bottle_value::kind::real:
        // %g keeps six significant digits, so 0.1234567 is written as 0.123457.
        std::snprintf(number, sizeof number, "%g", v.real);
        out += number;
        break;
    }
  }
  return out;
}
