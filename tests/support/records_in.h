// The run records of a results.jsonl file, in order (a line that is no JSON
// fails the test with the parser's exception).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

std::vector<nlohmann::json> records_in(const std::string& path);
