// The summary written out: summary.json, summary.md and the learning curves.
#pragma once

#include "study/study_pictures.h"
#include "study/summary_model.h"

#include <string>
#include <vector>

// The text of summary.json.
std::string summary_json_text(const study_summary& summary);

// The text of summary.md; pictures: the drawn curves, relative to the study's directory.
std::string summary_markdown_text(const study_summary& summary, const std::vector<std::string>& pictures);

// The learning curves to draw: one per variant; empty when no variant has
// learning blocks.
std::vector<variant_curve> summary_curves(const study_summary& summary);
