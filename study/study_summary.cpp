#include "study/study_summary.h"

#include "study/study_dir.h"
#include "study/study_pictures.h"
#include "study/summary_model.h"
#include "study/summary_writers.h"
#include "numerics/atomic_file.h"
#include "numerics/output_set.h"
#include "workspace/advisory_lock.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// The files of a study's summary, replaced together through a journal.
result_set summary_set(const std::string& dir, std::size_t variants) {
  const fs::path d(dir);
  result_set set{"summary", (d / "summary.journal").string(),
                 {(d / "summary.json").string(), (d / "summary.md").string(),
                  (d / "pictures" / "learning.gnuplot").string()}};
  for (std::size_t v = 1; v <= variants; ++v)
    set.targets.push_back((d / "pictures" / ("learning-" + std::to_string(v) + ".dat")).string());
  for (const char* action : arm_action_names)
    set.targets.push_back((d / "pictures" / ("learning-" + std::string(action) + ".png")).string());
  return set;
}

// What a killed summary left: its journal is carried out, the temporaries
// of its files and of its journal are removed.
void summary_leftovers_clear(const result_set& set) {
  output_set_recover(set);
  std::vector<std::string> written = set.targets;
  written.push_back(set.journal);
  for (const std::string& target : written) {
    const fs::path dir = fs::path(target).parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string path = it->path().string();
      struct stat st;
      std::error_code ignored;
      if (is_atomic_temporary_of(path, target) && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fs::remove(it->path(), ignored);
    }
  }
}

// Every file of the summary replaced together, or none.
bool publish(const std::string& dir, const result_set& set, const std::vector<summary_file>& files) {
  output_set out(set, true);
  for (const summary_file& f : files) {
    FILE* stream = out.add((fs::path(dir) / f.path).string());
    if (stream && !f.bytes.empty()) std::fwrite(f.bytes.data(), 1, f.bytes.size(), stream);
  }
  if (out.commit()) return true;
  std::fprintf(stderr, "groundlab: %s; the summary was left as it was\n", out.error().c_str());
  return false;
}
}  // namespace

int study_summarize(const std::string& dir) {
  // One summary writer per study at a time (a sweep, --summarize by hand,
  // the Slurm summary job), so that the clean-up below never removes another
  // writer's temporaries. The lock is on study.json, which no run replaces.
  advisory_lock lock;
  lock.wait_for(study_copy_path(dir));
  study s;
  std::vector<variant_results> variants;
  std::string error;
  if (!summary_load(dir, s, variants, error)) {
    for (std::size_t at = 0; at < error.size();) {
      const std::size_t end = std::min(error.find('\n', at), error.size());
      std::fprintf(stderr, "groundlab: %s\n", error.substr(at, end - at).c_str());
      at = end + 1;
    }
    return 1;
  }
  const result_set set = summary_set(dir, s.variants.size());
  summary_leftovers_clear(set);
  const study_summary summary = summary_build(s, variants);
  const std::vector<variant_curve> curves = summary_curves(summary);
  std::vector<summary_file> files;
  std::vector<std::string> pictures;
  if (!curves.empty() && !study_pictures_draw(curves, files, pictures, error)) {
    std::fprintf(stderr, "groundlab: %s; the summary was left as it was\n", error.c_str());
    return 1;
  }
  files.insert(files.begin(), {{"summary.json", summary_json_text(summary)},
                               {"summary.md", summary_markdown_text(summary, pictures)}});
  return publish(dir, set, files) ? 0 : 1;
}
