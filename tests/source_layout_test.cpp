// The folders' layers that the design rests on, read from the sources: a
// folder includes its own layer and those below it, never one above.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {
namespace fs = std::filesystem;

// Top to bottom. A folder's subfolders (study/engines, experiments/scenes)
// are in its layer.
const std::vector<std::vector<std::string>> layers = {
    {"driver", "python"},         // the programs' shells: main files, command lines, the menu, run; the Python module
    {"study"},                    // studies and their engines
    {"pipeline"},                 // the research pipeline, each step a process
    {"workspace"},                // the working directory's lock and leftovers
    {"experiments"},              // what each key and preparation does
    {"rl", "vision", "yarp"},     // the learner, the camera pipeline, the YARP backend
    {"task"},                     // the arm's task: commands, observation, rewards, step rules, episodes
    {"world", "robot", "nets"},   // the simulated world, the robot's links, the networks
    {"numerics", "process"},      // numbers and files; child processes
    {"link", "stage"},            // the seam between robot and world
};

// Folders of one layer that must not know each other either.
const std::vector<std::pair<std::string, std::string>> apart = {{"robot", "world"}, {"world", "robot"}};

int layer_of(const std::string& folder) {
  for (std::size_t i = 0; i < layers.size(); ++i)
    for (const std::string& f : layers[i])
      if (f == folder) return static_cast<int>(i);
  return -1;
}

std::string source(const std::string& relative) { return std::string(GROUNDLAB_SOURCE_DIR) + "/" + relative; }

// Every .h and .cpp under a layered folder, relative to the source tree, with
// the folder it belongs to.
std::vector<std::pair<std::string, std::string>> layered_files() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& layer : layers)
    for (const std::string& folder : layer) {
      if (!fs::exists(source(folder))) continue;
      for (const auto& e : fs::recursive_directory_iterator(source(folder))) {
        const std::string ext = e.path().extension().string();
        if (ext == ".h" || ext == ".cpp")
          files.push_back({folder, fs::relative(e.path(), source("")).string()});
      }
    }
  return files;
}

TEST(SourceLayout, NoIncludeRunsUpTheLayers) {
  const std::regex include("#include \"([a-z_]+)/");
  const auto files = layered_files();
  ASSERT_FALSE(files.empty());
  for (const auto& [folder, file] : files) {
    const std::string text = read_text(source(file));
    for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
      const std::string other = (*it)[1];
      const int to = layer_of(other);
      if (to < 0) continue;  // tests/, a library's header
      EXPECT_GE(to, layer_of(folder)) << file << " includes " << other << "/, a layer above " << folder << "/";
      for (const auto& [a, b] : apart)
        EXPECT_FALSE(folder == a && other == b) << file << " includes " << other << "/, which " << folder
                                                << "/ must not know";
    }
  }
}

// The free functions a header declares and the classes it declares, at
// file level (no indentation): a declaration line ends in ";".
struct header_names {
  std::set<std::string> functions, classes;
};

header_names names_declared(const std::string& path) {
  const std::regex function(R"(^[A-Za-z][^(=]*?\b([a-z_][A-Za-z0-9_]*)\(.*)");
  const std::regex type(R"(^(?:class|struct)\s+([A-Za-z_][A-Za-z0-9_]*)\b[^;]*$)");
  const std::regex not_function(R"(^(namespace|using|typedef|return|static_assert|#)\b.*)");
  header_names names;
  std::ifstream in(path);
  std::string line, head;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, type)) names.classes.insert(m[1]);
    if (!head.empty() || (std::regex_match(line, m, function) && !std::regex_match(line, not_function))) {
      head += line;
      if (line.find(';') == std::string::npos && line.find('{') == std::string::npos) continue;
      if (std::regex_match(head, m, function) && head.find('{') == std::string::npos) names.functions.insert(m[1]);
      head.clear();
    }
  }
  return names;
}

// What a lower room declares, a higher one must not define: the lower room
// would need the higher one at link time, which no include shows. A
// definition is a file-level line naming a function (or Class::method)
// whose head is not a declaration, in a source that includes the header.
TEST(SourceLayout, NoFunctionOfALowerRoomIsDefinedInAHigherOne) {
  std::map<std::string, std::pair<std::string, header_names>> headers;  // relative path -> folder, names
  for (const auto& [folder, file] : layered_files())
    if (file.size() > 2 && file.substr(file.size() - 2) == ".h") headers[file] = {folder, names_declared(source(file))};
  const std::regex include("#include \"([a-z_/]+\\.h)\"");
  const std::regex definition(R"(^[A-Za-z][^;(]*?\b(?:([A-Za-z_][A-Za-z0-9_]*)::)?(~?[A-Za-z_][A-Za-z0-9_]*)\([^;]*$)");
  int checked = 0;
  for (const auto& [folder, file] : layered_files()) {
    if (file.substr(file.size() - 4) != ".cpp") continue;
    const std::string text = read_text(source(file));
    std::vector<std::pair<std::string, const header_names*>> lower;
    for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
      const auto h = headers.find((*it)[1]);
      if (h != headers.end() && layer_of(h->second.first) > layer_of(folder)) lower.push_back({h->first, &h->second.second});
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // A one-line definition: its head is what comes before the body.
      if (const std::size_t body = line.find('{'); body != std::string::npos) line.resize(body);
      std::smatch m;
      if (!std::regex_match(line, m, definition)) continue;
      ++checked;
      const std::string owner = m[1], name = m[2];
      for (const auto& [header, names] : lower) {
        const bool defines = owner.empty() ? names->functions.count(name) > 0 : names->classes.count(owner) > 0;
        EXPECT_FALSE(defines) << file << " defines " << (owner.empty() ? "" : owner + "::") << name
                              << ", which " << header << " declares a layer below";
      }
    }
  }
  EXPECT_GT(checked, 700);  // the definitions were found
}

// Within a room, the files call each other one way: a file that another
// one calls does not call it back, directly or round a circle. A call is a
// use of a name that another file of the room defines at file level (not
// in its anonymous namespace) and the calling file does not.
std::vector<std::string> circle_among(const std::string& folder) {
  const std::regex definition(R"(^[A-Za-z][^;(]*?\b(?:([A-Za-z_][A-Za-z0-9_]*)::)?(~?[A-Za-z_][A-Za-z0-9_]*)\([^;]*$)");
  std::map<std::string, std::set<std::string>> defined;  // file -> names
  std::map<std::string, std::string> texts;
  for (const auto& [f, file] : layered_files()) {
    if (f != folder || file.substr(file.size() - 4) != ".cpp") continue;
    texts[file] = read_text(source(file));
    std::istringstream lines(texts[file]);
    bool hidden = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("namespace {", 0) == 0) hidden = true;
      if (line.rfind("}  // namespace", 0) == 0) hidden = false;
      if (hidden) continue;
      if (const std::size_t body = line.find('{'); body != std::string::npos) line.resize(body);
      std::smatch m;
      if (std::regex_match(line, m, definition) && m[1] != m[2] && m[2].str()[0] != '~') defined[file].insert(m[2]);
    }
  }
  std::map<std::string, std::set<std::string>> calls;
  for (const auto& [caller, text] : texts)
    for (const auto& [callee, names] : defined) {
      if (callee == caller) continue;
      for (const std::string& name : names)
        if (!defined[caller].count(name) && std::regex_search(text, std::regex("\\b" + name + "\\(")))
          calls[caller].insert(callee);
    }
  // Depth-first search for a way back to a file on the current path.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path, circle;
  std::function<bool(const std::string&)> visit = [&](const std::string& f) {
    state[f] = 1;
    path.push_back(f);
    for (const std::string& g : calls[f]) {
      if (state[g] == 1) {
        circle.assign(std::find(path.begin(), path.end(), g), path.end());
        circle.push_back(g);
        return true;
      }
      if (state[g] == 0 && visit(g)) return true;
    }
    path.pop_back();
    state[f] = 2;
    return false;
  };
  for (const auto& [file, text] : texts)
    if (state[file] == 0 && visit(file)) break;
  return circle;
}

TEST(SourceLayout, NoCircleOfCallsAmongTheFilesOfARoom) {
  for (const std::string folder : {"robot", "task", "world", "link", "stage", "nets"}) {
    const std::vector<std::string> circle = circle_among(folder);
    std::string shown;
    for (const std::string& f : circle) shown += (shown.empty() ? "" : " -> ") + f;
    EXPECT_TRUE(circle.empty()) << folder << ": " << shown;
  }
}

// Asking the filesystem never throws: a query without an error_code throws
// on a circle of links, an over-long name or a removed working directory,
// and ends the program with an abort. Outside the one module that asks for
// everyone, every filesystem query passes an error_code (the last argument,
// a variable declared as one in the same file).
TEST(SourceLayout, NoFilesystemQueryThrows) {
  const std::regex query(
      R"((?:fs|std::filesystem)::(exists|is_directory|is_regular_file|is_symlink|is_empty|status|symlink_status|)"
      R"(current_path|file_size|canonical|weakly_canonical|absolute|equivalent|last_write_time|directory_iterator|)"
      R"(recursive_directory_iterator|create_directory|create_directories|remove|remove_all|rename|copy_file|)"
      R"(read_symlink|space|temp_directory_path)\s*[({])");
  const std::regex entry_query(R"(\.(exists|is_directory|is_regular_file|is_symlink|file_size|status)\(\))");
  const std::regex error_code(R"(std::error_code\s+([A-Za-z_][A-Za-z0-9_, ]*))");
  int seen = 0;
  for (const auto& [folder, file] : layered_files()) {
    if (file == "numerics/path_state.cpp") continue;
    const std::string text = read_text(source(file));
    std::set<std::string> codes;
    for (std::sregex_iterator it(text.begin(), text.end(), error_code), end; it != end; ++it) {
      std::istringstream names((*it)[1].str());
      for (std::string name; std::getline(names, name, ',');) {
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        codes.insert(name);
      }
    }
    for (std::sregex_iterator it(text.begin(), text.end(), query), end; it != end; ++it) {
      ++seen;
      // The arguments, up to the matching bracket.
      std::size_t at = static_cast<std::size_t>(it->position() + it->length());
      const char open = text[at - 1], close = open == '(' ? ')' : '}';
      int depth = 1;
      std::size_t last = at;
      for (; at < text.size() && depth > 0; ++at) {
        if (text[at] == open || text[at] == '(') ++depth;
        else if (text[at] == close || text[at] == ')') --depth;
        else if (text[at] == ',' && depth == 1) last = at + 1;
      }
      std::string final_argument = text.substr(last, at - 1 - last);
      final_argument.erase(0, final_argument.find_first_not_of(" \n"));
      final_argument.erase(final_argument.find_last_not_of(" \n") + 1);
      const bool default_iterator = (*it)[1].str().find("iterator") != std::string::npos && last == at - 1;
      EXPECT_TRUE(codes.count(final_argument) > 0 || default_iterator)
          << file << ": " << it->str() << "..." << " without an error_code (numerics/path_state.h asks without throwing)";
    }
    for (std::sregex_iterator it(text.begin(), text.end(), entry_query), end; it != end; ++it)
      ADD_FAILURE() << file << ": " << it->str() << " without an error_code";
  }
  EXPECT_GT(seen, 10);  // the queries were found
}

// Child processes are started in one place, which ends them with their
// parent; the running program's path is read there too.
TEST(SourceLayout, OnlyProcessStartsPrograms) {
  const std::regex starts(R"(posix_spawn|\bfork\s*\(|\bvfork\b|\bpopen\s*\(|\bexec[lv]p?e?\s*\(|\bsystem\s*\(|/proc/self/exe)");
  for (const auto& [folder, file] : layered_files()) {
    if (folder == "process") continue;
    std::smatch found;
    const std::string text = read_text(source(file));
    EXPECT_FALSE(std::regex_search(text, found, starts)) << file << " starts a program itself (" << found.str()
                                                         << "); use process/child_process.h";
  }
}

// Directories and files are locked in one place, so that the working
// directory's, a study's and a summary's locks behave alike.
TEST(SourceLayout, OnlyTheAdvisoryLockLocks) {
  const std::regex locks(R"(\bflock\s*\(|\blockf\s*\(|F_SETLKW?\b|F_OFD_SETLK)");
  for (const auto& [folder, file] : layered_files()) {
    if (file == "workspace/advisory_lock.cpp") continue;
    std::smatch found;
    const std::string text = read_text(source(file));
    EXPECT_FALSE(std::regex_search(text, found, locks)) << file << " takes a lock itself (" << found.str()
                                                        << "); use workspace/advisory_lock.h";
  }
}

// State that outlives a call belongs to whoever runs (a program's main, a
// run, an object handed down), never to the process: the run's context is
// passed. What must be process-wide is listed here with the reason; a new
// entry has to argue its case.
TEST(SourceLayout, NoProcessWideStateButWhatMustBe) {
  const std::map<std::string, std::set<std::string>> allowed = {
      // Set by signal handlers, which can reach nothing else.
      {"process/stop_signals.cpp", {"received"}},
      {"driver/world_server_main.cpp", {"stop_requested"}},
      {"yarp/yarp_backend.cpp",
       {"simulator_frozen",
        // YARP's network objects must outlive every port, to the process's end.
        "kept",
        // Messages about the installation, said once per process.
        "plugins_reported", "skin_source_said"}},
      // GSL reports errors to one C callback, which takes no context.
      {"numerics/gsl_errors.cpp", {"pending", "first_message"}},
      // ODE is initialised once per process.
      {"world/physics_world.cpp", {"once"}},
      // Caches of pure functions of their arguments: they change no result.
      {"world/arm_kinematics.cpp", {"known_joints", "known_links", "known_frames", "known"}},
      {"numerics/column_split.cpp", {"known_n", "known_seed", "sources"}},
      {"process/child_process.cpp", {"error"}},
      // The program's display: --no-windows, and a display that failed once.
      {"vision/display.cpp", {"windows_allowed", "display_failed"}},
      // The failure lines of the run in progress reach its watch (a run
      // opens it, one per thread).
      {"numerics/failure_line.cpp", {"watching"}},
  };
  // A variable at file level that is not constant, or a function's static
  // or thread-local one.
  const std::regex file_level(
      R"(^(?!const\b|constexpr\b|using\b|typedef\b|return\b|extern\b|template\b|struct\b|class\b|enum\b|namespace\b|inline\s+const))"
      R"([A-Za-z_][\w:<>,\s\*&]*?\s[\*&]?(\w+)(\[\w*\])?\s*(=[^(]*|\{[^}]*\})?;\s*(//.*)?$)");
  const std::regex in_function(
      R"(^\s+(?:static|thread_local)\s+(?!const\b|constexpr\b)(?:thread_local\s+)?[\w:<>,\*& ]+?[\s\*&](\w+)(\[\w*\])?\s*(=|\{|;).*)");
  int files = 0;
  for (const auto& [folder, file] : layered_files()) {
    ++files;
    std::ifstream in(source(file));
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_match(line, m, file_level) && !std::regex_match(line, m, in_function)) continue;
      const auto entry = allowed.find(file);
      EXPECT_TRUE(entry != allowed.end() && entry->second.count(m[1].str()))
          << file << ":" << number << " keeps state for the whole process (" << line
          << "); hand it down from the program's main or the run instead";
    }
  }
  EXPECT_GT(files, 100);
}

// The file-level functions of a source: their first line and length.
std::vector<std::pair<std::string, int>> functions_of(const std::string& path) {
  const std::regex head(R"(^[A-Za-z][^;]*\(.*)");
  const std::regex not_function(R"(^(namespace|struct|class|enum|using|template|extern|typedef)\b.*)");
  std::vector<std::pair<std::string, int>> found;
  std::ifstream in(path);
  std::string line, name;
  int start = 0, number = 0;
  bool in_head = false, in_body = false;
  while (std::getline(in, line)) {
    ++number;
    if (!in_body && !in_head && std::regex_match(line, head) && !std::regex_match(line, not_function)) {
      in_head = true;
      name = line;
      start = number;
    }
    if (in_head) {
      if (line.find(';') != std::string::npos && line.back() != '{') in_head = false;
      else if (!line.empty() && line.back() == '{') in_head = false, in_body = true;
    } else if (in_body && line == "}") {
      found.push_back({name, number - start + 1});
      in_body = false;
    }
  }
  return found;
}

// The rooms that hold the programs' logic keep their functions short: a
// function at file level spans at most 80 lines.
TEST(SourceLayout, FunctionsOfTheProgramRoomsAreShort) {
  int seen = 0;
  for (const auto& [folder, file] : layered_files()) {
    if (folder != "driver" && folder != "study" && folder != "pipeline") continue;
    for (const auto& [name, lines] : functions_of(source(file))) {
      ++seen;
      EXPECT_LE(lines, 80) << file << ": " << name;
    }
  }
  EXPECT_GT(seen, 50);  // the functions were found
}

// Every program refuses a bad command line the one way: its words are read
// through command_line_parse, the one place that hands them to CLI11 and
// takes CLI11's errors, and a refusal is a usage_error, which guarded_main,
// around every program's main, shows as one printable line on standard
// error with status 2. No source reads a program's words by hand, or
// prints a refusal of a command line itself (a usage text goes only to
// standard output, asked for with --help).
TEST(SourceLayout, EveryProgramRefusesItsCommandLineTheOneWay) {
  const std::regex cli11_parse(R"((\.|->)parse\s*\(|\bCLI::[A-Za-z]*(Error|Mismatch|Help)\b)");
  const std::regex by_hand(R"(\bargv\s*\[)");
  const std::regex refusal_printed(
      R"(fprintf\s*\(\s*stderr\s*,\s*"usage:|(printf|fputs|puts|failure_line)\s*\((\s*std(err|out)\s*,)?\s*")"
      R"([^"]*(unknown (option|argument|command)|needs a value|takes no value))");
  const std::regex guarded(R"(\nint main\(int argc, char\*\* argv\) \{ return guarded_main\()");
  const std::regex main_file(R"(driver/(main|[a-z_]+_main)\.cpp)");
  int programs = 0;
  for (const auto& [folder, file] : layered_files()) {
    const std::string text = read_text(source(file));
    std::smatch found;
    if (file != "numerics/command_line.cpp")
      EXPECT_FALSE(std::regex_search(text, found, cli11_parse))
          << file << " reads a command line with CLI11 itself (" << found.str() << "); use command_line_parse";
    if (folder == "driver")
      EXPECT_FALSE(std::regex_search(text, found, by_hand))
          << file << " reads a program's words by hand (" << found.str() << "); use command_line_parse";
    EXPECT_FALSE(std::regex_search(text, found, refusal_printed))
        << file << " prints a refusal of a command line itself (" << found.str() << "); throw a usage_error";
    if (std::regex_match(file, main_file)) {
      ++programs;
      EXPECT_TRUE(std::regex_search(text, guarded)) << file << ": its main is not guarded_main";
    }
  }
  EXPECT_EQ(programs, 7);  // the programs were found
}

}  // namespace

// scripts/demo replaces its default workspace when an earlier demo made it
// and refuses any other directory there: a source folder of that name would
// make the demo fail in every fresh clone.
TEST(SourceLayout, TheDemosDefaultWorkspaceIsNoSourceFolder) {
  std::ifstream demo(source("scripts/demo"));
  const std::string text((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"re(workspace="\$root/([^"]+)")re"))) << "scripts/demo";
  const std::string name = m[1];
  EXPECT_FALSE(fs::exists(source(name))) << name << " is in the source tree";
  std::ifstream ignore(source(".gitignore"));
  const std::string ignored((std::istreambuf_iterator<char>(ignore)), std::istreambuf_iterator<char>());
  EXPECT_NE(ignored.find("/" + name + "/\n"), std::string::npos) << name << " is not in .gitignore";
}
