#include "study/study_summary.h"

#include "study/study_pictures.h"
#include "study/summary_model.h"
#include "study/summary_writers.h"
#include "numerics/atomic_file.h"

#include <cstdio>
#include <filesystem>

namespace {
namespace fs = std::filesystem;

// The two files are replaced as a set: when one cannot be written, neither is.
bool publish(const std::string& dir, const std::string& json_text, const std::string& md_text) {
  atomic_file json_file((fs::path(dir) / "summary.json").string()), md_file((fs::path(dir) / "summary.md").string());
  if (!json_file.stream() || !md_file.stream()) return false;
  std::fputs(json_text.c_str(), json_file.stream());
  std::fputs(md_text.c_str(), md_file.stream());
  if (!json_file.finish() || !md_file.finish() || !json_file.publish() || !md_file.publish()) {
    std::fprintf(stderr, "groundlab: %s: the summary cannot be written\n", dir.c_str());
    return false;
  }
  return true;
}
}  // namespace

int study_summarize(const std::string& dir) {
  study s;
  std::vector<variant_results> variants;
  std::string error;
  if (!summary_load(dir, s, variants, error)) {
    std::fprintf(stderr, "groundlab: %s\n", error.c_str());
    return 1;
  }
  const study_summary summary = summary_build(s, variants);
  const std::vector<variant_curve> curves = summary_curves(summary);
  std::vector<std::string> pictures;
  const bool drawn = curves.empty() || study_pictures_draw(dir, curves, pictures, error);
  if (!drawn) std::fprintf(stderr, "groundlab: %s\n", error.c_str());
  if (!publish(dir, summary_json_text(summary), summary_markdown_text(summary, pictures))) return 1;
  return drawn ? 0 : 1;
}
