// A read-only filesystem (a tmpfs of the test's own, remounted read-only;
// mounting needs root, and the tests are skipped without it): every refusal
// names the system's reason, never "No such file or directory" for a
// directory that could not be made.
#include "numerics/atomic_file.h"
#include "study/study_dir.h"
#include "study/study_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {
namespace fs = std::filesystem;

// A small tmpfs mounted on dir for the lifetime of the object.
class tmpfs_mount {
 public:
  explicit tmpfs_mount(const std::string& dir) : dir_(dir) {
    mounted_ = std::system(("mount -t tmpfs -o size=16m tmpfs '" + dir_ + "' 2>/dev/null").c_str()) == 0;
  }
  ~tmpfs_mount() {
    if (mounted_) std::system(("umount '" + dir_ + "'").c_str());
  }
  tmpfs_mount(const tmpfs_mount&) = delete;
  tmpfs_mount& operator=(const tmpfs_mount&) = delete;
  bool mounted() const { return mounted_; }
  bool make_read_only() const { return std::system(("mount -o remount,ro '" + dir_ + "'").c_str()) == 0; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// The sweep and the summary say so in one line and end with status 1,
// before any task runs.
TEST(ReadOnlyFilesystem, TheSweepAndTheSummarySayItAndEndWithStatus1) {
  scratch_dir d;
  fs::create_directory(d.file("ro"));
  tmpfs_mount mount(d.file("ro"));
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
  write_text(d.file("s.json"), R"({"name": "ro", "seeds": [1, 2], "variants": {"a": {}, "b": {"gamma": 0.5}}})");
  study s;
  std::string error;
  ASSERT_TRUE(study_read(d.file("s.json"), s, error)) << error;
  const std::string out = d.file("ro/out");
  ASSERT_EQ(study_dir_prepare(out, s, error), 0) << error;
  ASSERT_TRUE(mount.make_read_only());
  const struct {
    const char* what;
    std::string args;
  } cases[] = {
      {"a rerun", "sweep '" + d.file("s.json") + "' --dir '" + out + "' --jobs 2"},
      {"a new study directory", "sweep '" + d.file("s.json") + "' --dir '" + d.file("ro/new") + "'"},
      {"the summary", "sweep --summarize '" + out + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run_result r = run_groundlab(c.args, "");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Read-only file system"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("No such file or directory"), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
}
// A file or a learner run whose directory cannot be made names the reason.
TEST(ReadOnlyFilesystem, AFileWhoseDirectoryCannotBeMadeNamesTheReason) {
  scratch_dir d;
  fs::create_directory(d.file("ro"));
  tmpfs_mount mount(d.file("ro"));
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
  fs::create_directory(d.file("ro/empty"));
  ASSERT_TRUE(mount.make_read_only());
  {
    atomic_file f(d.file("ro/new/dir/x.txt"), true);
    EXPECT_EQ(f.stream(), nullptr);
    EXPECT_EQ(f.error(), EROFS);
  }
  // A refused workspace's record goes to the directory the program runs in.
  working_dir here(d.path());
  const struct {
    const char* what;
    std::string binary, args, said;
  } cases[] = {
      {"a learner run without ./m2", GROUNDLAB_BINARY, "--workdir '" + d.file("ro/empty") + "' run cacla-replay",
       "ERROR: cannot create \"./m2/\": Read-only file system; the run does not start"},
      {"a new workspace", GROUNDLAB_PREPARE_BINARY, "workspace '" + d.file("ro/new") + "'",
       "cannot create the directory \"" + d.file("ro/new/lang") + "\": Read-only file system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run_result r = run_program(c.binary, c.args, "");
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("No such file or directory"), std::string::npos) << r.output;
  }
}
}  // namespace
