/*
 * Runs gnuplot once and judges the result twice: by how the child ended, then by the bytes it
 * sent.
 */
#include "process/gnuplot_picture.h"

#include "process/gnuplot_child.h"

namespace {

// A blank first line gives an empty string, so the error then ends without a dangling colon.
std::string first_line(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  return line.find_first_not_of(" \t\r") == std::string::npos ? "" : line;
}

}  // namespace

bool complete_png(const std::string& bytes) {
  static const std::string signature = "\x89PNG\r\n\x1a\n";
  // The explicit 12 keeps the leading zero bytes, at which a C string would end.
  static const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  // More than 8 + 12 = 20 bytes, so the two compares cannot overlap and the subtraction cannot
  // wrap.
  return bytes.size() > signature.size() + end.size() && bytes.compare(0, signature.size(), signature) == 0 &&
         bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

bool gnuplot_picture(const std::string& script, const std::string& name, std::string& png, std::string& error) {
  child_options o = gnuplot_child(script);
  o.out = stdio_plan::pipe();
  o.err = stdio_plan::pipe();
  child_process gnuplot(o);
  if (!gnuplot.started()) {
    error = "cannot start gnuplot to draw " + name + ": " + gnuplot.error();
    return false;
  }
  std::string messages;
  const child_status status = gnuplot.collect(png, messages, gnuplot_time_limit);
  if (!status.success()) {
    const std::string said = first_line(messages);
    error = "gnuplot failed to draw " + name + " (" + status.description() + ")" + (said.empty() ? "" : ": " + said);
    return false;
  }
  if (!complete_png(png)) {
    error = "gnuplot gave no complete picture for " + name;
    return false;
  }
  return true;
}
