// What a routine run in this process prints on standard output.
#pragma once

#include <functional>
#include <string>

std::string capture(const std::function<void()>& routine);

class run_record;
// The same for a routine that notes figures, given a record of its own.
std::string capture(void (*routine)(run_record&));
class random_source;
// The same for a routine that draws from random too.
std::string capture(void (*routine)(random_source&, run_record&), random_source& random);
