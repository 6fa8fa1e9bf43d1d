// Reading a program's command line with CLI11, and the one way every
// program refuses a command line it cannot run: a usage_error, thrown where
// the words are checked and shown by the program's main (driver/main_guard.h)
// as one line on standard error, "PROGRAM: LINE", with status 2, before
// anything is done. A line quotes values as they were typed; it is made
// printable where it is shown (numerics/printable_text.h), so that no value
// can break it in two or steer the terminal.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

class usage_error : public std::runtime_error {
 public:
  explicit usage_error(const std::string& line) : std::runtime_error(line) {}
};

// At most this many bytes of a value are quoted.
inline constexpr std::size_t quote_length = 60;

// A value as a refusal quotes it: in double quotes, cut to its first
// quote_length bytes followed by "... (N bytes in all)" when longer.
std::string quote(std::string_view value);

// The refusal as shown: "PROGRAM: LINE\n", every control character and
// every byte that is no printable UTF-8 written as "\xNN".
std::string usage_refusal(std::string_view program, const usage_error& refusal);

// Parses the words of a command line (without the program's name) into
// app, which must allow extras. Lines name an option or word with the name
// of the (sub)command it belongs to ("sweep --jobs ...", "arm-oracle has no
// option ..."); an app without a name is the program itself. Refused, by a
// usage_error:
//   a flag given a value ("--list=no", "--help=xyz");
//   an option without its value, at the end of the words;
//   an empty value, of an option or a positional word ("--world ''");
//   an option that no (sub)command knows, or a word that none takes.
// An option given after a subcommand's name is that subcommand's, or the
// program's when the subcommand falls through to it (CLI11's fallthrough).
void command_line_parse(CLI::App& app, const std::vector<std::string>& words);
