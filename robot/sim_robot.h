// The one object through which the system drives the simulated robot: the
// connection (ports and control boards), joint control, scene objects and the
// checks of what an action did. Vision and the scene collection are free
// functions in their own folders that take the robot.
#pragma once

#include "numerics/gsl_owners.h"
#include "link/link.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A position in the simulator's world (metres; y is height).
struct point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Euclidean distance of two positions.
double distance(const point3& p, const point3& q);

// Body part index to port suffix: "/head", "/torso", "/left_arm",
// "/right_arm"; prints "ERROR getPort" and gives "" for any other index.
std::string getPort(int part);

class sim_robot {
 public:
  explicit sim_robot(link_backend& backend);
  ~sim_robot();
  sim_robot(const sim_robot&) = delete;
  sim_robot& operator=(const sim_robot&) = delete;

  // Connection and joint control.
  std::unique_ptr<control_board> part_open(int part);
  void parts_open();
  void part_set(const gsl_vector* target, int part);
  void arm_set(const gsl_vector* target, int part);
  // As arm_set, but a guarded move: the joints are held where they are as
  // soon as the hand's skin touches something, and the wait ends there.
  void arm_set_until_touch(const gsl_vector* target, int part);
  vector_owner arm_get(int part, int n);  // null when no vector can be given
  void arm_home(int part);
  void posture_set();

  // Scene objects.
  void world_clear();
  void sbox_make(double sx, double sy, double sz, double x, double y, double z, double r, double g, double b);
  void box_make(double sx, double sy, double sz, double x, double y, double z, double r, double g, double b);
  void cyl_make(double x, double y, double z, double red, double green, double blue);
  void ball_make(double x, double y, double z, double red, double green, double blue);
  void table_make();
  point3 object_get(const std::string& kind, int n);
  point3 hand_get();
  void object_settle(const std::string& kind, int n);
  void scene_make(const gsl_vector* shapes, const gsl_vector* colours);
  void scene_reset();

  // Action outcome checks.
  int touch_get();
  point3 target_get(const gsl_vector* location);
  bool object_moved(int shape);
  bool target_moved(const gsl_vector* location);
  bool others_moved(const gsl_vector* location);
  int nearest_get();  // -1 when the scene holds none of the three objects
  bool nearest_is_target(const gsl_vector* location);

  // Learner: joint normalisation and the recorded start of the target.
  point3 target_start_get(const gsl_vector* location);
  void joints_normalise(gsl_vector* v);
  void joints_denormalise(gsl_vector* v);

  // Whether the object of a shape code (0 box, 1 cylinder, 2 sphere) is part
  // of the scene last built: created since the last world_clear and its
  // start position recorded by scene_make.
  bool object_in_scene(int shape) const;

  // True once a world query, skin read or control board got no reply: the
  // connection to the simulator is lost and the running experiment should
  // end early.
  bool link_lost() const { return link_lost_; }

  link_backend& backend() { return backend_; }
  clock_link& clock() { return backend_.clock(); }

  // Fields, in construction order.
  std::unique_ptr<network_link> network;
  std::unique_ptr<world_command_link> world_port;
  std::unique_ptr<world_query_link> world_rpc;
  std::unique_ptr<control_board> drivers[4];
  std::unique_ptr<skin_link> touch_port;
  std::unique_ptr<camera_link> image_port;
  double table_x0 = 0.04;
  double table_y = 0.5;
  double table_z0 = 0.338;
  double table_dx = -0.142;
  double middle_dz = 0.03;
  vector_owner scene_shapes;
  vector_owner scene_colours;
  point3 cyl_start, ball_start, box_start;
  int ball_index = -1;
  int cyl_index = -1;
  int model_count = 0;

 private:
  link_backend& backend_;
  bool link_lost_ = false;
  // Whether a board's refusal of reference accelerations was already said.
  bool accelerations_refusal_said_ = false;
  // Per shape code: created since the last world_clear, and recorded by
  // scene_make (start position read) since then. Only recorded objects are
  // queried or compared by the outcome checks.
  bool shape_made_[3] = {false, false, false};
  bool shape_in_scene_[3] = {false, false, false};

  // Prints one line the first time the simulator fails to answer and marks
  // the link lost.
  void no_reply(const std::string& what);
  // The part's control board, or null after one error line naming the operation.
  control_board* board_get(int part, const char* operation);
  // The part's joint count, or -1 after a no-reply report.
  int axes_get(control_board* board, int part);
  // Checks the board and the target's length, builds the command (zeros
  // beyond the target) and starts the motion; false after one error line.
  void arm_move(const gsl_vector* target, int part, bool until_touch);
  bool command_build(const gsl_vector* target, int part, const char* operation, control_board*& board,
                     std::vector<double>& command);
  point3 position_query(const bottle& question);
  point3 shape_position(int shape);
  point3 shape_start(int shape) const;
  point3 location_point(int location) const;
  int target_shape(const gsl_vector* location) const;

 public:
  // Called by the operations when the simulator did not answer.
  void mark_link_lost() { link_lost_ = true; }
};
