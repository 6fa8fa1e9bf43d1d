// The one place that starts programs: streams, statuses, groups, time
// limits, and children that do not outlive their parent.
#include "process/child_process.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

child_options shell(const std::string& script) {
  child_options o;
  o.argv = {"/bin/sh", "-c", script};
  o.in = o.out = o.err = stdio_plan::null();
  return o;
}

// Running, and not a zombie left for a parent that does not reap it.
bool alive(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  if (!fs::exists(stat)) return false;
  const std::string text = read_text(stat);
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(ChildProcess, EndsAreDescribedInOneWay) {
  const struct {
    const char* script;
    const char* description;
    bool success;
  } cases[] = {{"exit 0", "exit 0", true},
               {"exit 3", "exit 3", false},
               {"kill -TERM $$", "killed by signal 15 (Terminated)", false},
               {"kill -SEGV $$", "killed by signal 11 (Segmentation fault)", false}};
  for (const auto& c : cases) {
    child_process p(shell(c.script));
    ASSERT_TRUE(p.started()) << p.error();
    child_status s;
    ASSERT_TRUE(p.wait(s));
    EXPECT_EQ(s.description(), c.description) << c.script;
    EXPECT_EQ(s.success(), c.success) << c.script;
  }
  EXPECT_EQ(signal_text(SIGTERM), "15 (Terminated)");
}

// A child that runs past its time limit is killed and said to have
// overrun, whether it is waited for or its output collected; one that ends
// in time is not touched.
TEST(ChildProcess, ATimeLimitEndsAChildThatHangs) {
  const auto started = std::chrono::steady_clock::now();
  // Each in a group of its own, so that the shell's sleep goes with it.
  child_options lone = shell("sleep 30");
  lone.own_group = true;
  child_process sleeper(lone);
  ASSERT_TRUE(sleeper.started());
  const child_status waited = sleeper.wait_or_kill(0.3);
  EXPECT_FALSE(waited.success());
  EXPECT_EQ(waited.description(), "killed after running past its time limit of 0.3 s");

  child_options o = shell("echo part; sleep 30");
  o.own_group = true;
  o.out = stdio_plan::pipe();
  o.err = stdio_plan::pipe();
  child_process talker(o);
  std::string out, err;
  const child_status collected = talker.collect(out, err, 0.3);
  EXPECT_EQ(collected.overran, 0.3);
  EXPECT_EQ(out, "part\n");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 20.0);

  child_options quick = shell("echo done");
  quick.out = stdio_plan::pipe();
  quick.err = stdio_plan::pipe();
  child_process in_time(quick);
  out.clear();
  EXPECT_TRUE(in_time.collect(out, err, 10).success());
  EXPECT_EQ(out, "done\n");
}

TEST(ChildProcess, StreamsGoWhereThePlanSays) {
  scratch_dir dir;
  child_options o = shell("read line; echo \"out $line\"; echo err >&2");
  o.in = stdio_plan::pipe();
  o.input = "typed\n";
  o.out = stdio_plan::file(dir.file("log"));
  o.err = stdio_plan::to_stdout();
  child_process logged(o);
  child_status s;
  ASSERT_TRUE(logged.wait(s));
  EXPECT_EQ(read_text(dir.file("log")), "out typed\nerr\n");

  const child_output captured = child_output_of({"/bin/sh", "-c", "echo out; echo err >&2; exit 4"});
  EXPECT_TRUE(captured.started);
  EXPECT_EQ(captured.out, "out\n");
  EXPECT_EQ(captured.err, "err\n");
  EXPECT_EQ(captured.status, 4);
}

TEST(ChildProcess, WhatCannotStartSaysWhy) {
  scratch_dir dir;
  child_options missing;
  missing.argv = {"groundlab-no-such-program"};
  missing.search_path = true;
  child_process p(missing);
  EXPECT_FALSE(p.started());
  EXPECT_FALSE(p.stream_failed());
  EXPECT_EQ(p.error(), "No such file or directory");

  child_options unwritable = shell("exit 0");
  unwritable.out = stdio_plan::file(dir.file("no/such/dir/log"));
  child_process q(unwritable);
  EXPECT_FALSE(q.started());
  EXPECT_TRUE(q.stream_failed());
}

TEST(ChildProcess, AGroupEndsWholeAndATimeLimitReturns) {
  scratch_dir dir;
  child_options o = shell("sleep 30 & echo $! > '" + dir.file("grandchild") + "'; wait");
  o.own_group = true;
  child_process p(o);
  ASSERT_TRUE(p.started());
  child_status s;
  EXPECT_FALSE(p.wait(s, 0.3));  // still running after the limit
  for (int i = 0; i < 100 && !fs::exists(dir.file("grandchild")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const pid_t grandchild = std::stoi(read_text(dir.file("grandchild")));
  EXPECT_EQ(p.kill().signal, SIGKILL);
  for (int i = 0; i < 100 && alive(grandchild); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(alive(grandchild));
}

// A child started here dies with the process that started it, even when
// that one is killed and cannot clean up.
TEST(ChildProcess, AChildDoesNotOutliveItsParent) {
  scratch_dir dir;
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    child_options o = shell("echo $$ > '" + dir.file("child.tmp") + "'; mv '" + dir.file("child.tmp") + "' '" +
                            dir.file("child") + "'; exec sleep 30");
    child_process p(o);
    pause();
    _exit(0);
  }
  for (int i = 0; i < 250 && !fs::exists(dir.file("child")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(dir.file("child")));
  const pid_t child = std::stoi(read_text(dir.file("child")));
  kill(parent, SIGKILL);
  waitpid(parent, nullptr, 0);
  for (int i = 0; i < 100 && alive(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(alive(child));
}

}  // namespace
