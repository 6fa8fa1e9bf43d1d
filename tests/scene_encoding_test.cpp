// The scene routines' encodings without a world: parsing of typed words, the
// layout table, image features, sample vectors and the readable lines.
#include "experiments/scenes/describe_sample.h"
#include "experiments/scenes/image_features.h"
#include "experiments/scenes/scene_layouts.h"
#include "experiments/scenes/scene_parsing.h"
#include "experiments/scenes/scene_vectors.h"
#include "tests/robot_fixture.h"
#include "tests/test_support.h"

#include <cstdio>
#include <vector>

namespace {

// Rows of column `column` at or after `first` that are not 0, with their values.
std::vector<std::pair<std::size_t, double>> set_rows(const gsl_matrix* m, std::size_t column, std::size_t first) {
  // Rows come out in ascending order with their exact values, so comparing the whole list also
  // catches a row that should have stayed 0, or a 1 where -1 belongs.
  std::vector<std::pair<std::size_t, double>> out;
  for (std::size_t r = first; r < m->size1; ++r)
    if (gsl_matrix_get(m, r, column) != 0.0) out.emplace_back(r, gsl_matrix_get(m, r, column));
  return out;
}

// Ranges [first, last] of value 1 followed by the last row's -1.
std::vector<std::pair<std::size_t, double>> ones(std::initializer_list<std::pair<std::size_t, std::size_t>> ranges,
                                                 std::size_t minus_one_row) {
  // Both ends of a range are included: {1200, 1219} gives 20 entries. The ranges must be given in
  // ascending order and the -1 row must lie after them, because the result is compared entry by
  // entry with the ascending list from set_rows.
  std::vector<std::pair<std::size_t, double>> out;
  for (auto [a, b] : ranges)
    for (std::size_t r = a; r <= b; ++r) out.emplace_back(r, 1.0);
  out.emplace_back(minus_one_row, -1.0);
  return out;
}

// Sets entries 0, 7, 14 and so on up to 1197. As 7 does not divide 60, the pattern shifts from one
// image row to the next, so a copy that is offset or mixes up rows does not match by chance.
vector_owner features_pattern() {
  vector_owner f = make_vector(scene_feature_count);
  for (std::size_t i = 0; i < f->size; i += 7) gsl_vector_set(f.get(), i, 1.0);
  return f;
}

}  // namespace

// Robot operations that read no member, on the scripted fake simulator.
using SceneRobot = robot_test;

TEST(SceneParsing, QueryWordsAreWholeWordsColoursOneLetterShapesThree) {
  // Codes 0 to 2 are the shapes and 3 to 5 the colours, so a single "b" asks for blue (5) and box
  // needs its full word. Matching is case-sensitive and takes no prefixes or longer words;
  // whatever else is typed gives -1, the empty word included.
  const struct {
    const char* word;
    int code;
  } cases[] = {{"box", 0}, {"cyl", 1}, {"sph", 2}, {"r", 3},     {"g", 4},         {"b", 5},
               {"red", -1}, {"blue", -1}, {"B", -1}, {"boxes", -1}, {"cylinder", -1}, {"", -1}, {"c", -1}};
  for (const auto& c : cases) EXPECT_EQ(parse_query(c.word), c.code) << c.word;
  EXPECT_EQ(parse_query(nullptr), -1);
}

TEST_F(SceneRobot, SceneCodeLettersMeanShapesThenColours) {
  // The two parsers work place by place and do not validate: a letter unknown in its place becomes
  // -1 and its neighbours keep their codes. "xsbqgb" gives shapes x = -1, s = 2, b = 0 and colours
  // q = -1, g = 1, b = 2. Refusing such a code is left to scene_code_valid.
  const struct {
    const char* code;
    std::vector<double> shapes, colours;
  } cases[] = {
      {"csbrgb", {1, 2, 0}, {0, 1, 2}},
      // "b" is box in the first three places and blue in the last three.
      {"bcsbgr", {0, 1, 2}, {2, 1, 0}},
      {"sbcgbrxyz", {2, 0, 1}, {1, 2, 0}},  // letters after the sixth are ignored
      {"cs", {1, 2, -1}, {-1, -1, -1}},     // missing places name nothing
      {"xsbqgb", {-1, 2, 0}, {-1, 1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(values_of(parse_shapes(c.code).get()), c.shapes) << c.code;
    EXPECT_EQ(values_of(parse_colours(c.code).get()), c.colours) << c.code;
  }
}

TEST(SceneParsing, OnlyCompleteCodesOfDistinctLettersAreValid) {
  // Letters must be distinct within each half only, so "bcsbgr" may use b twice, once as box and
  // once as blue. Trailing characters are tolerated up to a point: the code of 11 characters
  // passes and the one of 12 is refused.
  const struct {
    const char* code;
    bool valid;
  } cases[] = {{"csbrgb", true},       {"bcsbgr", true},        {"sbcgbr", true},     {"csbrgb12345", true},
               {"csbrgb123456", false}, {"csbrg", false},        {"", false},          {"csbrgx", false},
               {"xsbrgb", false},       {"ccsrgb", false},       {"csbrrg", false},    {"csbcgb", false},
               {"rgbcsb", false},       {"CSBRGB", false},       {"c s b r g b", false}};
  for (const auto& c : cases) EXPECT_EQ(scene_code_valid(c.code), c.valid) << '"' << c.code << '"';
}

TEST_F(SceneRobot, LayoutTableListsTheSixOrdersLexicographically) {
  // The row order is part of the data format: the collection numbers its samples as 36 * shape row
  // + 6 * colour row + query, so reordering this table would change which layout a sample number
  // stands for.
  matrix_owner t = layout_permutations();
  ASSERT_EQ(t->size1, 6u);
  ASSERT_EQ(t->size2, 3u);
  const double expected[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (std::size_t r = 0; r < 6; ++r)
    for (std::size_t l = 0; l < 3; ++l) EXPECT_EQ(gsl_matrix_get(t.get(), r, l), expected[r][l]) << r << "," << l;
}

TEST_F(SceneRobot, ImageFeaturesAreOnAbove100RowByRow) {
  cv::Mat image(20, 60, CV_8UC1, cv::Scalar(0));
  // The values 99, 100 and 101 pin the threshold: 100 itself is still off. The corners (0, 0) and
  // (59, 19) check the first and last feature.
  const struct {
    int x, y, value;
    double feature;
  } pixels[] = {{0, 0, 255, 1}, {59, 0, 101, 1}, {0, 1, 100, 0}, {7, 3, 200, 1}, {59, 19, 255, 1}, {30, 10, 99, 0}};
  for (const auto& p : pixels) image.at<uchar>(p.y, p.x) = static_cast<uchar>(p.value);
  vector_owner f = image_features(image);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->size, 1200u);
  // Four of the six pixels are above the threshold. The sum shows that no other feature was
  // switched on, which the check of the listed pixels alone would miss.
  double on = 0;
  for (std::size_t i = 0; i < f->size; ++i) on += gsl_vector_get(f.get(), i);
  EXPECT_EQ(on, 4.0);
  // Feature index is 60 * y + x: pixel (7, 3) is feature 187 and pixel (59, 19) is feature 1199.
  for (const auto& p : pixels) EXPECT_EQ(gsl_vector_get(f.get(), 60 * p.y + p.x), p.feature) << p.x << "," << p.y;

  testing::internal::CaptureStdout();
  // An empty image and a three-channel one both give an empty owner, so callers have to test the
  // result before using it.
  EXPECT_FALSE(image_features(cv::Mat()));
  EXPECT_FALSE(image_features(cv::Mat(20, 60, CV_8UC3)));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR"), std::string::npos);
}

TEST(SceneVectors, CollectionSamplesOfTheEdgeCases) {
  // Samples 0 and 5: shapes box, cyl, sph and colours red, green, blue with
  // queries box and blue; sample 215: shapes and colours (2, 1, 0), query blue.
  const struct {
    std::vector<double> shapes, colours;
    int query;
    // A colour sets 20 rows from 1200 + 60 * location + 20 * code, the query 20 rows from 1380 +
    // 20 * query. For colours (2, 1, 0) and query 5 the blocks start at 1240, 1280, 1320 and 1480.
    // Shapes have no rows here; they reach the input only through the image features.
    std::vector<std::pair<std::size_t, double>> rows;
    // One entry per location, 1 where the location holds what was asked. Query 5 is colour 5 - 3 =
    // 2, which colours (2, 1, 0) have at location 0, hence {1, 0, 0}.
    std::vector<double> desired;
    const char* line;
  } cases[] = {
      {{0, 1, 2}, {0, 1, 2}, 0, ones({{1200, 1219}, {1280, 1299}, {1360, 1379}, {1380, 1399}}, 1500), {1, 0, 0},
       "box cyl sph red green blue q_box"},
      {{0, 1, 2}, {0, 1, 2}, 5, ones({{1200, 1219}, {1280, 1299}, {1360, 1379}, {1480, 1499}}, 1500), {0, 0, 1},
       "box cyl sph red green blue q_blue"},
      {{2, 1, 0}, {2, 1, 0}, 5, ones({{1240, 1259}, {1280, 1299}, {1320, 1339}, {1480, 1499}}, 1500), {1, 0, 0},
       "sph cyl box blue green red q_blue"},
      // Query sphere: location 2 holds it.
      {{0, 1, 2}, {2, 0, 1}, 2, ones({{1240, 1259}, {1260, 1279}, {1340, 1359}, {1420, 1439}}, 1500), {0, 0, 1},
       "box cyl sph blue red green q_sph"},
  };
  const vector_owner features = features_pattern();
  for (const auto& c : cases) {
    vector_owner shapes = vector_of({c.shapes[0], c.shapes[1], c.shapes[2]});
    vector_owner colours = vector_of({c.colours[0], c.colours[1], c.colours[2]});
    // With four columns, column 2 has a neighbour on either side, so a write into the wrong column
    // shows up. The checks on columns 1 and 3 count on make_matrix starting from zeros.
    matrix_owner input = make_matrix(sample_rows, 4);
    matrix_owner desired = make_matrix(3, 4);
    ASSERT_EQ(sample_rows, 1501u);
    ASSERT_TRUE(sample_column_fill(input.get(), 2, features.get(), colours.get(), c.query));
    desired_column_fill(desired.get(), 2, shapes.get(), colours.get(), c.query);
    EXPECT_EQ(set_rows(input.get(), 2, 1200), c.rows) << c.line;
    for (std::size_t r = 0; r < 1200; ++r)
      ASSERT_EQ(gsl_matrix_get(input.get(), r, 2), gsl_vector_get(features.get(), r)) << r;
    EXPECT_TRUE(set_rows(input.get(), 1, 0).empty());  // other columns untouched
    EXPECT_TRUE(set_rows(input.get(), 3, 0).empty());
    for (std::size_t m = 0; m < 3; ++m) EXPECT_EQ(gsl_matrix_get(desired.get(), m, 2), c.desired[m]) << c.line;

    scratch_dir dir;
    FILE* stream = std::fopen(dir.file("desc.txt").c_str(), "w");
    ASSERT_NE(stream, nullptr);
    testing::internal::CaptureStdout();
    describe_sample(stream, shapes.get(), colours.get(), c.query);
    const std::string console = testing::internal::GetCapturedStdout();
    // Closing flushes the buffered text; the file has to be closed before it is read back.
    std::fclose(stream);
    EXPECT_EQ(read_text(dir.file("desc.txt")), std::string(c.line) + "\n");
    // The console line has a space after the query word and the file line has none. The two
    // outputs differ on purpose here, so they are compared separately.
    EXPECT_EQ(console, std::string(c.line) + " \n");
  }
}

TEST(SceneVectors, UnknownCodesAreWrittenUnkAndSetNoRows) {
  // Codes are cut to whole numbers before lookup: 2.9 is read as 2 (sph) and 1.5 as 1 (green). The
  // codes 7, -1 and 3 lie outside 0 to 2 and become unk.
  vector_owner shapes = vector_of({0, 7, 2.9});
  vector_owner colours = vector_of({-1, 1.5, 3});
  scratch_dir dir;
  FILE* stream = std::fopen(dir.file("desc.txt").c_str(), "w");
  ASSERT_NE(stream, nullptr);
  testing::internal::CaptureStdout();
  describe_sample(stream, shapes.get(), colours.get(), -1);
  const std::string console = testing::internal::GetCapturedStdout();
  std::fclose(stream);
  EXPECT_EQ(read_text(dir.file("desc.txt")), "box unk sph unk green unk q_unk\n");
  EXPECT_EQ(console, "box unk sph unk green unk q_unk\n");  // no space after q_unk

  matrix_owner input = make_matrix(sample_rows, 1);
  ASSERT_TRUE(sample_column_fill(input.get(), 0, features_pattern().get(), colours.get(), -1));
  // Only colour 1.5, read as 1 at location 1, sets rows: 1200 + 60 + 20 = 1280 onwards. The last
  // row is -1 even when the query is unknown.
  EXPECT_EQ(set_rows(input.get(), 0, 1200), ones({{1280, 1299}}, 1500));
  matrix_owner desired = make_matrix(3, 1);
  desired_column_fill(desired.get(), 0, shapes.get(), colours.get(), -1);
  // Colour code -1 at location 0 equals the query code -1, yet it must not count as a match: an
  // unknown query has no right location.
  EXPECT_TRUE(set_rows(desired.get(), 0, 0).empty());
}

TEST(SceneVectors, InteractiveVectorRows) {
  // Rows after the image are 1200 + 3 * location + colour, then 1209 + group, then 1212 + query.
  // Colours (2, 1, 0), group 2 and query 5 give 1202, 1204, 1206, 1211 and 1217. With query -1 the
  // same sum gives 1211, which belongs to the group rows.
  const struct {
    std::vector<double> colours;
    int group, query;
    std::vector<std::size_t> rows;  // set to 1 besides the image; 1218 is -1
  } cases[] = {
      {{0, 1, 2}, 0, 1, {1200, 1204, 1208, 1209, 1213}},  // "csbrgb" asked "cyl"
      {{2, 1, 0}, 2, 5, {1202, 1204, 1206, 1211, 1217}},
      {{0, 1, 2}, 0, -1, {1200, 1204, 1208, 1209, 1211}},  // no query: the last group row instead
  };
  const vector_owner features = features_pattern();
  for (const auto& c : cases) {
    vector_owner colours = vector_of({c.colours[0], c.colours[1], c.colours[2]});
    matrix_owner v = make_matrix(interactive_rows, 1);
    ASSERT_EQ(interactive_rows, 1219u);
    ASSERT_TRUE(interactive_vector_fill(v.get(), features.get(), colours.get(), c.group, c.query));
    std::vector<std::pair<std::size_t, double>> expected;
    for (std::size_t r : c.rows) expected.emplace_back(r, 1.0);
    expected.emplace_back(1218, -1.0);
    EXPECT_EQ(set_rows(v.get(), 0, 1200), expected) << c.query;
  }
}

TEST(SceneVectors, FeaturesOfAnotherSizeAreRefused) {
  vector_owner colours = vector_of({0, 1, 2});
  // 100 features instead of 1200. The size has to be checked before the first write, since the
  // matrices are expected to be still all zero after the refusals.
  vector_owner few = make_vector(100);
  matrix_owner input = make_matrix(sample_rows, 1);
  matrix_owner v = make_matrix(interactive_rows, 1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(sample_column_fill(input.get(), 0, few.get(), colours.get(), 0));
  EXPECT_FALSE(sample_column_fill(input.get(), 1, features_pattern().get(), colours.get(), 0));  // no column 1
  EXPECT_FALSE(interactive_vector_fill(v.get(), few.get(), colours.get(), 0, 0));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(set_rows(input.get(), 0, 0).empty());
  EXPECT_TRUE(set_rows(v.get(), 0, 0).empty());
}
