// The options of "groundlab run --pipeline": read from the command line and
// from a study file's "pipeline" object alike, so both accept the same values.
#pragma once

#include "pipeline/pipeline_steps.h"

#include <string>
#include <vector>

// Reads [--cacla-runs N] [--scene CODE] [--query WORD] into settings. On a
// bad option or value gives false with error set to one line (without the
// program's name) saying what was expected.
bool pipeline_options_parse(const std::vector<std::string>& args, pipeline_settings& settings, std::string& error);
