// The files an experiment registers as written (experiment_registry.cpp),
// as one set of results: a preparation step that writes several replaces
// them all or none, through the journal "./NAME.journal".
#pragma once

#include "numerics/output_set.h"

#include <string>

result_set registered_set(const std::string& experiment_name);
