// Messages between the link seam's bottles and the middleware's own.
#pragma once

#include "link/link.h"

#include <yarp/os/Bottle.h>

// Strings, integers and doubles map one to one. Other values from the
// middleware (vocabularies, nested lists, blobs) become their text.
void bottle_to_yarp(const bottle& from, yarp::os::Bottle& to);
void bottle_from_yarp(const yarp::os::Bottle& from, bottle& to);
