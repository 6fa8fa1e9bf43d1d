// The scene data set collected by key "g" on the built-in world, the typed
// scene vectors built there, and a collection that cannot finish.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/scenes/scene_collection.h"
#include "experiments/scenes/scene_experiments.h"
#include "experiments/scenes/scene_look.h"
#include "numerics/matrix_file.h"
#include "tests/robot_fixture.h"
#include "tests/test_support.h"
#include "vision/display.h"
#include "world/builtin_backend.h"
#include "world/table_picture.h"
#include "tests/support/lines.h"

namespace {

namespace fs = std::filesystem;

std::size_t numbers_in(const std::string& path) {
  std::istringstream in(read_text(path));
  std::size_t n = 0;
  for (std::string token; in >> token;) ++n;
  return n;
}

// Pixels in which the image features of two columns differ.
int feature_difference(const gsl_matrix* a, std::size_t ca, const gsl_matrix* b, std::size_t cb) {
  int n = 0;
  for (std::size_t r = 0; r < 1200; ++r) n += gsl_matrix_get(a, r, ca) != gsl_matrix_get(b, r, cb);
  return n;
}

const double orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
const char* const shape_words[3] = {"box", "cyl", "sph"};
const char* const colour_words[3] = {"red", "green", "blue"};
const char* const query_words[6] = {"q_box", "q_cyl", "q_sph", "q_red", "q_green", "q_blue"};

// The program runs headless: no windows, and no display to open them on.
std::string headless(const fs::path& dir) {
  unsetenv("DISPLAY");
  return "--seed 3 --no-windows --workdir '" + dir.string() + "'";
}

// One key "g" of the program on the built-in world, shared by the tests
// that read its data set.
class SceneCollection : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new scratch_dir;
    ASSERT_TRUE(write_png(table_picture(), dir_->file("table.png")));
    run_ = new run_result(run_groundlab(headless(dir_->path()), "g\nq\n"));
    input_ = read_matrix(dir_->file("input.txt"), 1501, 216).release();
    desired_ = read_matrix(dir_->file("desired.txt"), 3, 216).release();
  }
  static void TearDownTestSuite() {
    gsl_matrix_free(input_);
    gsl_matrix_free(desired_);
    delete run_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_EQ(run_->status, 0) << run_->output;
    ASSERT_NE(input_, nullptr);
    ASSERT_NE(desired_, nullptr);
  }
  static inline scratch_dir* dir_ = nullptr;
  static inline run_result* run_ = nullptr;
  static inline gsl_matrix* input_ = nullptr;
  static inline gsl_matrix* desired_ = nullptr;
};

TEST_F(SceneCollection, WritesTheDataSetInItsShapes) {
  EXPECT_EQ(numbers_in(dir_->file("input.txt")), 1501u * 216u);
  EXPECT_EQ(numbers_in(dir_->file("desired.txt")), 3u * 216u);
  const std::vector<std::string> desc = lines_of(read_text(dir_->file("command_desc.txt")));
  ASSERT_EQ(desc.size(), 216u);
  EXPECT_EQ(desc[0], "box cyl sph red green blue q_box");
  EXPECT_EQ(desc[5], "box cyl sph red green blue q_blue");
  EXPECT_EQ(desc[215], "sph cyl box blue green red q_blue");

  // The console: the colour orders, then every line with a space after the query word.
  const std::vector<std::string> out = lines_of(run_->output);
  ASSERT_EQ(out.size(), 7u + 216u) << run_->output;
  EXPECT_EQ(out[0], "+0.0000 +1.0000 +2.0000 ");
  EXPECT_EQ(out[5], "+2.0000 +1.0000 +0.0000 ");
  EXPECT_EQ(out[6], "");
  for (std::size_t i = 0; i < 216; ++i) EXPECT_EQ(out[7 + i], desc[i] + " ") << i;
}

TEST_F(SceneCollection, EverySampleCodesItsLayoutAndQuery) {
  const std::vector<std::string> desc = lines_of(read_text(dir_->file("command_desc.txt")));
  ASSERT_EQ(desc.size(), 216u);
  for (std::size_t i = 0; i < 216; ++i) {
    const std::size_t s = i / 36, c = (i / 6) % 6, k = i % 6;
    std::string line;
    for (int l = 0; l < 3; ++l) line += std::string(shape_words[static_cast<int>(orders[s][l])]) + " ";
    for (int l = 0; l < 3; ++l) line += std::string(colour_words[static_cast<int>(orders[c][l])]) + " ";
    EXPECT_EQ(desc[i], line + query_words[k]) << i;

    std::vector<double> expected(1501 - 1200, 0.0);
    for (std::size_t l = 0; l < 3; ++l)
      for (std::size_t r = 0; r < 20; ++r) expected[60 * l + 20 * static_cast<std::size_t>(orders[c][l]) + r] = 1.0;
    for (std::size_t r = 0; r < 20; ++r) expected[180 + 20 * k + r] = 1.0;
    expected.back() = -1.0;
    for (std::size_t r = 1200; r < 1501; ++r)
      ASSERT_EQ(gsl_matrix_get(input_, r, i), expected[r - 1200]) << i << " " << r;

    for (std::size_t m = 0; m < 3; ++m) {
      const bool holds = k < 3 ? orders[s][m] == k : orders[c][m] == k - 3;
      EXPECT_EQ(gsl_matrix_get(desired_, m, i), holds ? 1.0 : 0.0) << i << " " << m;
    }
    for (std::size_t r = 0; r < 1200; ++r) {
      const double f = gsl_matrix_get(input_, r, i);
      ASSERT_TRUE(f == 0.0 || f == 1.0) << i << " " << r;
      // The six queries of a layout share its picture.
      ASSERT_EQ(f, gsl_matrix_get(input_, r, i - k)) << i << " " << r;
    }
  }
  // The edge cases: samples 0, 5 and 215.
  EXPECT_EQ(gsl_matrix_get(desired_, 0, 0), 1.0);
  EXPECT_EQ(gsl_matrix_get(desired_, 2, 5), 1.0);
  EXPECT_EQ(gsl_matrix_get(desired_, 0, 215), 1.0);
  EXPECT_EQ(gsl_matrix_get(input_, 1399, 0), 1.0);
  EXPECT_EQ(gsl_matrix_get(input_, 1480, 5), 1.0);
  EXPECT_EQ(gsl_matrix_get(input_, 1240, 215), 1.0);
}

// The picture shows the shapes' order, not their colours: layouts of one
// shape order look (almost) alike, different shape orders clearly differ.
// The camera sees the same table from the first scene on: one edge image
// per shape order, whatever the colours and however many scenes came before.
TEST_F(SceneCollection, PicturesDependOnTheShapeOrderOnly) {
  std::vector<std::vector<double>> images;
  for (std::size_t a = 0; a < 36; ++a) {
    std::vector<double> image(1200);
    for (std::size_t r = 0; r < 1200; ++r) image[r] = gsl_matrix_get(input_, r, 6 * a);
    if (std::find(images.begin(), images.end(), image) == images.end()) images.push_back(image);
  }
  EXPECT_EQ(images.size(), 6u);
  int within = 0, between = 1200;
  for (std::size_t a = 0; a < 36; ++a) {
    int on = 0;
    for (std::size_t r = 0; r < 1200; ++r) on += gsl_matrix_get(input_, r, 6 * a) == 1.0;
    EXPECT_GT(on, 60) << "layout " << a << " shows too few edges";
    for (std::size_t b = a + 1; b < 36; ++b) {
      const int d = feature_difference(input_, 6 * a, input_, 6 * b);
      if (a / 6 == b / 6)
        within = std::max(within, d);
      else
        between = std::min(between, d);
    }
  }
  EXPECT_EQ(within, 0);
  EXPECT_GE(between, 50);
}

// In-process robots on the built-in world, headless, in a scratch directory
// holding the world's table picture.
class SceneWorld : public testing::Test {
 protected:
  void SetUp() override {
    display_windows_allow(false);
    ASSERT_TRUE(write_png(table_picture(), "table.png"));
    robot = std::make_unique<sim_robot>(backend);
  }
  scratch_dir dir;
  working_dir cwd{dir.path()};
  builtin_backend backend;
  std::unique_ptr<sim_robot> robot;
};

TEST_F(SceneWorld, DefaultCodeAskedForTheCylinder) {
  matrix_owner v = scene_vector(*robot, "csbrgb", 1, 0);
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size1, 1219u);
  ASSERT_EQ(v->size2, 1u);
  std::vector<std::size_t> ones;
  int edges = 0;
  for (std::size_t r = 0; r < 1219; ++r) {
    const double x = gsl_matrix_get(v.get(), r, 0);
    if (r < 1200) {
      ASSERT_TRUE(x == 0.0 || x == 1.0) << r;
      edges += x == 1.0;
    } else if (r == 1218) {
      EXPECT_EQ(x, -1.0);
    } else if (x != 0.0) {
      EXPECT_EQ(x, 1.0) << r;
      ones.push_back(r);
    }
  }
  EXPECT_EQ(ones, (std::vector<std::size_t>{1200, 1204, 1208, 1209, 1213}));
  EXPECT_GT(edges, 60);
  // The scene stays built: a red cylinder at location 0, a blue box at 2.
  EXPECT_EQ(values_of(robot->scene().shapes()), (std::vector<double>{1, 2, 0}));
  EXPECT_EQ(values_of(robot->scene().colours()), (std::vector<double>{0, 1, 2}));
  EXPECT_NEAR(robot->scene().shape_start(1).x, 0.04, 0.01);
  EXPECT_NEAR(robot->scene().shape_start(0).x, -0.244, 0.01);
}

TEST_F(SceneWorld, NoTablePictureGivesNoVector) {
  fs::remove("table.png");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(scene_vector(*robot, "csbrgb", 1, 0));
  EXPECT_FALSE(scene_sample_vector(*robot, "csbrgb", 1));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("table.png"), std::string::npos) << out;
}

// Key "c" feeds the classifier the typed scene exactly as the collection
// coded that layout: "bcsbgr" asked "r" is layout (box, cyl, sph; blue,
// green, red) with query red, sample 0 * 36 + 5 * 6 + 3.
TEST_F(SceneCollection, TypedSceneIsCodedAsItsCollectedSample) {
  scratch_dir here;
  working_dir cwd(here.path());
  display_windows_allow(false);
  ASSERT_TRUE(write_png(table_picture(), "table.png"));
  builtin_backend backend;
  sim_robot robot(backend);
  matrix_owner v = scene_sample_vector(robot, "bcsbgr", 3);
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size1, 1501u);
  for (std::size_t r = 1200; r < 1501; ++r)
    EXPECT_EQ(gsl_matrix_get(v.get(), r, 0), gsl_matrix_get(input_, r, 33)) << r;
  // Its picture is nearest to the layouts of its shape order. (Not equal: a
  // fresh world's first posture stops within the controller's tolerance, a
  // fraction of a degree short, and the view shifts by a few edge pixels.)
  std::size_t nearest = 0;
  for (std::size_t layout = 1; layout < 36; ++layout)
    if (feature_difference(v.get(), 0, input_, 6 * layout) < feature_difference(v.get(), 0, input_, 6 * nearest))
      nearest = layout;
  EXPECT_EQ(nearest / 6, 0u) << "nearest layout " << nearest;
}

// A collection that cannot finish leaves the old data set as it was.
class SceneCollectionFailure : public robot_test {
 protected:
  void SetUp() override {
    robot_test::SetUp();
    display_windows_allow(false);
    for (const char* name : {"input.txt", "desired.txt", "command_desc.txt"})
      write_text(name, std::string("old ") + name);
    ASSERT_TRUE(write_png(table_picture(), "table.png"));
  }
  void expect_old_files() {
    for (const char* name : {"input.txt", "desired.txt", "command_desc.txt"})
      EXPECT_EQ(read_text(name), std::string("old ") + name);
    for (const auto& entry : fs::directory_iterator("."))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
  scratch_dir dir;
  working_dir cwd{dir.path()};
};

TEST_F(SceneCollectionFailure, NoCameraFrame) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(collect_to_files(*robot));
  const std::string out = testing::internal::GetCapturedStdout();
  expect_old_files();
  EXPECT_NE(out.find("no camera frame"), std::string::npos) << out;
  EXPECT_NE(out.find("left as they were"), std::string::npos) << out;
  // The first layout was built on a fresh stage: red box, green cylinder, blue sphere.
  std::vector<std::string> sent;
  for (const bottle& b : world.commands) sent.push_back(b.to_string());
  const std::vector<std::string> tail(sent.end() - 5, sent.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"world del all", "world mk sbox 1.2 0.02 0.92 -0.1 0.42 0.73 1 1 0",
                                            "world mk box 0.065 0.095 0.065 0.04 0.5 0.338 1 0 0",
                                            "world mk model cyl.x green.bmp -0.102 0.5 0.368",
                                            "world mk model ball.x blue.bmp -0.244 0.5 0.338"}));
}

TEST_F(SceneCollectionFailure, LostLink) {
  world.world_answers = false;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(collect_to_files(*robot));
  const std::string out = testing::internal::GetCapturedStdout();
  expect_old_files();
  EXPECT_NE(out.find("stopped answering"), std::string::npos) << out;
}

TEST_F(SceneCollectionFailure, NoTablePicture) {
  fs::remove("table.png");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(collect_to_files(*robot));
  const std::string out = testing::internal::GetCapturedStdout();
  expect_old_files();
  EXPECT_EQ(count_of(out, "\n"), 1) << out;
  EXPECT_NE(out.find("\"table.png\""), std::string::npos) << out;
  EXPECT_TRUE(world.commands.empty());
}

}  // namespace
