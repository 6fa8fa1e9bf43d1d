#include "tests/support/program_words.h"

#include "numerics/printable_text.h"
#include "process/child_process.h"

#include <algorithm>

program_ending program_words_run(const std::string& binary, const std::vector<std::string>& args,
                                 const std::string& directory) {
  child_options o;
  o.argv = {binary};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.directory = directory;
  o.in = stdio_plan::null();
  o.out = stdio_plan::pipe();
  o.err = stdio_plan::pipe();
  o.own_group = true;
  program_ending e;
  child_process child(o);
  if (!child.started()) {
    e.how = "not started: " + child.error();
    return e;
  }
  // A program that hangs fails its test instead of blocking the suite.
  const child_status status = child.collect(e.out, e.err, 120);
  e.exited = status.exited && status.overran == 0;
  e.status = status.exited ? status.code : -1;
  e.how = status.description();
  return e;
}

bool printable(const std::string& text) {
  // printable_text changes nothing else than what is not printable, and
  // the backslash, which is.
  std::string plain = text;
  plain.erase(std::remove(plain.begin(), plain.end(), '\\'), plain.end());
  return printable_text(plain) == plain;
}
