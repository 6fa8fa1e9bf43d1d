/*
 * Lines of words become small codes, which are then checked as a layout, and a query can be
 * answered from them. The reader stops at the first bad line and hands over its list only when all
 * the wanted lines were good. That is what lets the answer be found by a plain search.
 */
#include "experiments/preparation/prepare_scene_descriptions.h"
#include "numerics/failure_line.h"
#include "numerics/printable_text.h"
#include "numerics/regular_file.h"

#include <cstdio>
#include <sstream>

namespace {
// The code is the word's position in the list, so the order of the lists below fixes the codes.
int word_index(const std::string& word, std::initializer_list<const char*> words) {
  int i = 0;
  for (const char* w : words) {
    if (word == w) return i;
    ++i;
  }
  return -1;
}

// The range test must stand before seen[] is indexed, since an unknown word arrives here as -1.
bool each_once(const int codes[3]) {
  bool seen[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    if (codes[i] < 0 || codes[i] > 2 || seen[codes[i]]) return false;
    seen[codes[i]] = true;
  }
  return true;
}
}  // namespace

bool scene_descriptions_read(const std::string& path, std::size_t count, std::vector<scene_description>& out) {
  // A description is seven short words.
  line_reader in(path, 256);
  std::vector<scene_description> read;
  std::string line;
  // The size is tested first, so lines after the wanted ones are neither read nor checked.
  while (read.size() < count && in.next(line)) {
    const std::size_t number = read.size() + 1;
    std::istringstream words(line);
    // The eighth place is there to notice a surplus word: a line of eight or more gives n = 8 and
    // is refused.
    std::string w[8];
    std::size_t n = 0;
    while (n < 8 && words >> w[n]) ++n;
    scene_description d{};
    bool ok = n == 7;
    for (int i = 0; ok && i < 3; ++i) {
      d.shapes[i] = word_index(w[i], {"box", "cyl", "sph"});
      d.colours[i] = word_index(w[3 + i], {"red", "green", "blue"});
    }
    if (ok) d.query = word_index(w[6], {"q_box", "q_cyl", "q_sph", "q_red", "q_green", "q_blue"});
    ok = ok && d.query >= 0 && each_once(d.shapes) && each_once(d.colours);
    if (!ok) {
      failure_line("%s: line %zu is \"%s\"; expected three different shapes (box cyl sph), three different "
                   "colours (red green blue) and a query word (q_box ... q_blue)\n",
                   path.c_str(), number, printable_text(line).c_str());
      return false;
    }
    read.push_back(d);
  }
  // The loop also ends on a read error, so this is asked before the count is called too small.
  if (!in.why().empty()) {
    failure_line("%s: cannot read the file (%s); expected %zu scene descriptions (the data set of key g)\n",
                 path.c_str(), in.why().c_str(), count);
    return false;
  }
  if (read.size() < count) {
    failure_line("%s: holds %zu scene descriptions; expected %zu\n", path.c_str(), read.size(), count);
    return false;
  }
  out = std::move(read);
  return true;
}

// Colour queries start at 3: for q_green, code 4, the colour sought is 1, and with blue, green,
// red the answer is location 1.
int scene_answer(const scene_description& d) {
  for (int m = 0; m < 3; ++m) {
    if (d.query < 3 && d.shapes[m] == d.query) return m;
    if (d.query >= 3 && d.colours[m] == d.query - 3) return m;
  }
  return -1;
}
