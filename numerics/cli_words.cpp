/*
 * Rewrites option words that end in their only equals sign, then reverses the list.
 */
#include "numerics/cli_words.h"

std::vector<std::string> cli_words(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& word : words) {
    // "--a=" is split, "--a=b=" and "--=" stay whole.
    if (word.size() > 3 && word.rfind("--", 0) == 0 && word.back() == '=' && word.find('=') == word.size() - 1) {
      out.push_back(word.substr(0, word.size() - 1));
      out.push_back("");
    } else {
      out.push_back(word);
    }
  }
  return {out.rbegin(), out.rend()};
}
