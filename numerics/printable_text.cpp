/*
 * Copies text piece by piece, choosing for each position between copying and escaping. ASCII is
 * decided from the byte alone; from 0x80 up, utf8_length validates the sequence and supplies its
 * code point. Since the backslash is doubled, an escape in the output cannot be confused with
 * typed text.
 */
#include "numerics/printable_text.h"

#include <cstdio>

namespace {

// Four characters and the terminating null fill the buffer; an unsigned char never needs more than
// two hex digits.
void escape_byte(unsigned char c, std::string& out) {
  char buffer[5];
  std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
  out += buffer;
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 if there is
// none (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t utf8_length(std::string_view text, std::size_t i, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t n;
  char32_t min;
  // 0xc0 and 0xc1 could only begin overlong forms, and leads above 0xf4 lie past U+10FFFF.
  if (lead >= 0xc2 && lead <= 0xdf) n = 2, min = 0x80, code = lead & 0x1f;
  else if (lead >= 0xe0 && lead <= 0xef) n = 3, min = 0x800, code = lead & 0x0f;
  else if (lead >= 0xf0 && lead <= 0xf4) n = 4, min = 0x10000, code = lead & 0x07;
  else return 0;
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits: 0xc5 0x82 gives 5, then 5 * 64 + 2 = 0x142.
    code = (code << 6) | (byte(i + k) & 0x3f);
  }
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return n;
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      escape_byte(c, out);
      ++i;
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else {
      char32_t code = 0;
      const std::size_t n = utf8_length(text, i, code);
      if (n == 0 || (code >= 0x80 && code <= 0x9f)) {
        // A C1 control is valid UTF-8 but still steers some terminals.
        const std::size_t bytes = n == 0 ? 1 : n;
        // An invalid byte is escaped alone, so scanning resumes at the very next byte; U+009B
        // becomes "\xc2\x9b".
        for (std::size_t k = 0; k < bytes; ++k) escape_byte(static_cast<unsigned char>(text[i + k]), out);
        i += bytes;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
    }
  }
  return out;
}
