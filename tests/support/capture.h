// What a routine run in this process prints on standard output.
#pragma once

#include <functional>
#include <string>

std::string capture(const std::function<void()>& routine);
