/*
 * Turns a study's JSON text into a checked study and expands it into numbered tasks. study_read
 * loads the file and passes its text to study_parse, which checks the shape of the document first,
 * then the name, seeds, pipeline options and variants, and stops at the first error with one
 * labelled line. Pipeline options and learner settings are tried out here, so a bad one is refused
 * while the file is read. The result is built aside and moved out at the end, so a refused text
 * leaves the caller's study unchanged.
 */
#include "study/study_file.h"

#include "numerics/json_document.h"
#include "numerics/json_excerpt.h"
#include "numerics/printable_text.h"
#include "numerics/regular_file.h"
#include "pipeline/pipeline_options.h"
#include "rl/cacla_settings.h"

#include <cerrno>
#include <cstring>
#include <set>

namespace {
using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Names that the study's own files take in its directory, and the files'
// temporaries and journals beside them (NAME.*), which a rerun removes.
const std::set<std::string> reserved_names = {"study.json", "summary.json", "summary.md", "summary.journal",
                                              "pictures", "slurm"};

bool reserved(const std::string& name) {
  // A reserved name with a dot also blocks names that continue it: "summary.md.x" is refused,
  // while "slurm.x" passes because "slurm" holds no dot and must match exactly.
  for (const std::string& r : reserved_names)
    if (name == r || (r.find('.') != std::string::npos && name.rfind(r + ".", 0) == 0)) return true;
  return false;
}

constexpr std::size_t max_name_bytes = 200;

// Why a name cannot be a directory of the study; empty when it can.
std::string bad_name(const std::string& name) {
  if (name.empty()) return "is empty";
  if (name.find('/') != std::string::npos) return "holds \"/\"";
  if (name.find("..") != std::string::npos) return "holds \"..\"";
  if (name[0] == '.' || name[0] == '-') return "starts with \"" + name.substr(0, 1) + "\"";
  // A directory's name must fit a file name, and "|" would split the
  // summary's Markdown tables.
  if (name.size() > max_name_bytes) return "is longer than " + std::to_string(max_name_bytes) + " bytes";
  if (name.find('|') != std::string::npos) return "holds \"|\"";
  // unsigned char keeps the bytes of UTF-8 names at 0x80 and above; where char is signed they
  // would be negative and count as control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return "holds a control character";
  return "";
}

bool fail(std::string& error, const std::string& label, const std::string& why) {
  error = label + ": " + why;
  return false;
}

bool read_pipeline(const ordered& p, const std::string& label, std::vector<std::string>& args, std::string& error) {
  if (!p.is_object()) return fail(error, label, "\"pipeline\" must be an object of run --pipeline options, e.g. {\"cacla_runs\": 20}");
  for (const auto& [field, value] : p.items()) {
    std::string text;
    if (field == "cacla_runs") {
      // Tests the type alone: 20.0 is refused as a floating-point number, while 0 goes on to the
      // option parser below.
      if (!value.is_number_integer())
        return fail(error, label, "pipeline field \"cacla_runs\": expected a whole number from 1 to 9999, got " + json_excerpt(value));
      text = std::to_string(value.get<long long>());
      args.insert(args.end(), {"--cacla-runs", text});
    } else if (field == "scene" || field == "query") {
      if (!value.is_string())
        return fail(error, label, "pipeline field " + json_excerpt(field) + ": expected a string, got " + json_excerpt(value));
      args.insert(args.end(), {"--" + field, value.get<std::string>()});
    } else {
      return fail(error, label, "unknown pipeline field " + json_excerpt(field) + " (expected cacla_runs, scene, query)");
    }
    // The whole list so far is parsed after each field, so a refusal can be blamed on the field
    // just added. The parsed settings are dropped; args is what the study keeps.
    pipeline_settings checked;
    std::string why;
    if (!pipeline_options_parse(args, checked, why))
      return fail(error, label, "pipeline field " + json_excerpt(field) + ": " + why);
  }
  return true;
}
}  // namespace

bool study_parse(const std::string& text, const std::string& label, study& s, std::string& error) {
  json_document document;
  std::string refused;
  if (!json_document_parse(text, document, refused)) return fail(error, label, refused + "; expected a study object");
  // Checked before the fields are read, since a lookup by name could not show that a second value
  // was there. Depth 2 inside "variants" is a repeated variant name; other repeats are reported as
  // fields.
  if (!document.duplicate.empty()) {
    if (document.duplicate_depth == 2 && document.duplicate_in == "variants")
      return fail(error, label, "duplicate variant " + json_excerpt(document.duplicate));
    return fail(error, label, "duplicate field " + json_excerpt(document.duplicate));
  }
  ordered& file = document.value;
  if (!file.is_object()) return fail(error, label, "expected a JSON object with name, seeds, pipeline and variants");
  for (const auto& [field, value] : file.items())
    if (field != "name" && field != "seeds" && field != "pipeline" && field != "variants")
      return fail(error, label, "unknown field " + json_excerpt(field) + " (expected name, seeds, pipeline, variants)");
  for (const char* needed : {"name", "seeds", "variants"})
    if (!file.contains(needed)) return fail(error, label, std::string("no \"") + needed + "\" field");

  study read;
  read.text = text;
  if (!file["name"].is_string()) return fail(error, label, "\"name\" must be a string");
  read.name = file["name"].get<std::string>();
  if (const std::string why = bad_name(read.name); !why.empty())
    return fail(error, label, "the study name " + json_excerpt(read.name) + " " + why);

  const ordered& seeds = file["seeds"];
  if (!seeds.is_array()) return fail(error, label, "\"seeds\" must be a list of whole numbers");
  if (seeds.empty()) return fail(error, label, "the seed list is empty");
  std::set<std::uint32_t> seen;
  for (const ordered& seed : seeds) {
    // The limit is tested on the 64-bit value before the cast: 4294967296 would otherwise wrap to
    // 0. Negative numbers and fractions fail the unsigned test.
    if (!seed.is_number_unsigned() || seed.get<unsigned long long>() > 0xffffffffull)
      return fail(error, label, "seed " + json_excerpt(seed) + ": expected a whole number from 0 to 4294967295");
    const auto value = static_cast<std::uint32_t>(seed.get<unsigned long long>());
    // A repeated seed would give two tasks of one variant the same workspace, log and records.
    if (!seen.insert(value).second) return fail(error, label, "seed " + std::to_string(value) + " is listed twice");
    read.seeds.push_back(value);
  }

  if (file.contains("pipeline") && !read_pipeline(file["pipeline"], label, read.pipeline_args, error)) return false;

  const ordered& variants = file["variants"];
  if (!variants.is_object())
    return fail(error, label, "\"variants\" must be an object: variant name -> learner settings");
  if (variants.empty()) return fail(error, label, "no variants");
  for (const auto& [name, overrides] : variants.items()) {
    if (const std::string why = bad_name(name); !why.empty())
      return fail(error, label, "the variant name " + json_excerpt(name) + " " + why);
    if (reserved(name))
      return fail(error, label, "the variant name " + json_excerpt(name) + " is taken by the study's own files");
    // Going through text converts the order-keeping JSON type to the plain one, whose keys are
    // sorted. The variants themselves keep the file's order, since the loop walks the ordered
    // object.
    const json plain = json::parse(overrides.dump());
    cacla_settings settings;
    std::string why;
    if (!cacla_settings_apply(plain, settings, why)) return fail(error, label, "variant " + json_excerpt(name) + ": " + why);
    read.variants.push_back({name, plain, cacla_settings_to_json(settings)});
  }
  s = std::move(read);
  return true;
}

bool study_read(const std::string& path, study& s, std::string& error) {
  // The path as typed on the command line, safe to show.
  const std::string label = printable_text(path);
  std::string text, why;
  if (!regular_file_read(path, text, why)) {
    // A missing file gets no reason in brackets; it is recognized by comparing the reason with the
    // system's message for ENOENT.
    error = label + ": cannot be read" + (why == std::strerror(ENOENT) ? "" : " (" + why + ")") +
            "; expected a study file (JSON)";
    return false;
  }
  return study_parse(text, label, s, error);
}

// The index is the list's size before the push, so it equals the task's position: with seeds 7 and
// 11, index 2 is the second variant with seed 7. Tasks point into s.variants, so s must outlive
// them and its variants must not be added to or removed meanwhile.
std::vector<study_task> study_tasks(const study& s) {
  std::vector<study_task> tasks;
  for (const study_variant& v : s.variants)
    for (std::uint32_t seed : s.seeds) tasks.push_back({static_cast<int>(tasks.size()), &v, seed});
  return tasks;
}
