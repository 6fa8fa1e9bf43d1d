/*
 * Copies messages value by value, in order, between the two bottle types. The target is cleared
 * first, so a reused bottle keeps nothing of its last message.
 */
#include "yarp/yarp_bottle.h"

#include <yarp/os/Value.h>

void bottle_to_yarp(const bottle& from, yarp::os::Bottle& to) {
  to.clear();
  for (const bottle_value& v : from.values()) {
    switch (v.type) {
      case bottle_value::kind::string: to.addString(v.text); break;
      case bottle_value::kind::integer: to.addInt32(v.integer); break;
      case bottle_value::kind::real: to.addFloat64(v.real); break;
    }
  }
}

void bottle_from_yarp(const yarp::os::Bottle& from, bottle& to) {
  to.clear();
  for (std::size_t i = 0; i < from.size(); ++i) {
    const yarp::os::Value& v = from.get(i);
    // A 64-bit integer travels as a double, so beyond 2^53 it may be rounded; narrower integers
    // stay integers.
    if (v.isString()) to.add_string(v.asString());
    else if (v.isInt8() || v.isInt16() || v.isInt32()) to.add_int(v.asInt32());
    else if (v.isInt64()) to.add_double(static_cast<double>(v.asInt64()));
    else if (v.isFloat32() || v.isFloat64()) to.add_double(v.asFloat64());
    else to.add_string(v.toString());
  }
}
