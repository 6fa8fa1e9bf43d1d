// groundlab-prepare workspace DIR: a working directory in which every key
// finds the directories it reads from and writes into, and the picture of
// the table that the vision learns the table's colour from.
#include "numerics/directories.h"
#include "numerics/failure_line.h"
#include "numerics/printable_text.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"
#include "experiments/records/run_record.h"
#include "numerics/workspace_files.h"
#include "world/table_picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

const char* const prepare_workspace_help =
    "usage: groundlab-prepare workspace DIR\n"
    "\n"
    "Creates DIR (and its parents) with the data directories the experiments use:\n"
    "lang, esn, esn_lingv, experimental, critic/5905, cacla/actor, cacla/critic,\n"
    "m1, m2 and save; and writes DIR/table.png, the built-in world's picture of\n"
    "the table surface. Existing files in DIR are left alone, except table.png,\n"
    "which is replaced. The run's record is appended to DIR/results.jsonl.\n";

namespace {
const char* const data_directories[] = {"lang",         "esn",         "esn_lingv", "experimental",
                                        "critic/5905",  "cacla/actor", "cacla/critic", "m1",
                                        "m2",           "save"};
}  // namespace

const prepare_usage prepare_workspace_usage = {{}, {{"DIR"}}};

int prepare_workspace(const prepare_arguments& args, run_record& record) {
  prepare_options options;
  if (!prepare_start("workspace", prepare_workspace_usage, prepare_workspace_help, args, options)) return 0;
  const std::filesystem::path dir = options.text("DIR");
  std::error_code ec;
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec)) {
    failure_line("groundlab-prepare workspace: \"%s\" exists and is not a directory\n",
                 printable_text(dir.string()).c_str());
    return 1;
  }
  for (const char* sub : data_directories) {
    const std::string path = (dir / sub).string();
    if (!make_directories(path)) {
      failure_line("groundlab-prepare workspace: cannot create the directory \"%s\": %s\n",
                   printable_text(path).c_str(), std::strerror(errno));
      return 1;
    }
  }
  // The run belongs to the new workspace: its record goes there, not into
  // the directory the command was started from.
  record.directory_set(dir.string());
  const std::string table = (dir / top_table_picture).string();
  if (!write_png(table_picture(), table)) return 1;
  std::printf("workspace %s: %zu data directories and table.png\n", dir.c_str(),
              sizeof data_directories / sizeof data_directories[0]);
  return 0;
}
