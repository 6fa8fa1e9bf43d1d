// The built-in world's costs as the experiments meet them: a scene rebuild
// with its waits and polls, a learning step's arm motion and readings, and
// one camera picture. Driven through the link interface, as the robot
// connection drives it.
#include "world/builtin_backend.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Members are initialised in declaration order, so the world exists before the backend built on
// it, and the backend before the links it opens.
struct rig {
  sim_world world;
  builtin_backend backend{world};
  std::unique_ptr<world_command_link> port = backend.open_world_port("/sim/world", "/icubSim/world");
  std::unique_ptr<world_query_link> rpc = backend.open_world_rpc("/sim/worldrpc", "/icubSim/world");
  std::unique_ptr<skin_link> skin = backend.open_skin("/sim/rhand_touch", {"/icubSim/skin/right_hand"});
  std::unique_ptr<camera_link> camera = backend.open_camera("/sim/image/in", "/icubSim/cam/right");
  std::unique_ptr<control_board> head = backend.open_control_board("remote_controlboard", "/sim/head", "/icubSim/head");
  std::unique_ptr<control_board> torso =
      backend.open_control_board("remote_controlboard", "/sim/torso", "/icubSim/torso");
  std::unique_ptr<control_board> arm =
      backend.open_control_board("remote_controlboard", "/sim/right_arm", "/icubSim/right_arm");

  // Every joint of the three boards gets its speed and acceleration before the first move; the
  // axis count sizes the array, since setRefAccelerations takes only a pointer.
  rig() {
    for (control_board* b : {head.get(), torso.get(), arm.get()}) {
      int n = 0;
      b->getAxes(&n);
      std::vector<double> acc(n, 20.0);
      b->setRefAccelerations(acc.data());
      for (int j = 0; j < n; ++j) b->setRefSpeed(j, 20.0);
    }
  }

  // Blocks until the board reports the motion done. Joints beyond the given values are sent to 0,
  // not left where they are, and surplus values are cut off.
  void part_set(control_board& b, std::vector<double> target) {
    int n = 0;
    b.getAxes(&n);
    target.resize(n, 0.0);
    b.positionMove(target.data());
    bool done = false;
    do {
      b.checkMotionDone(&done);
      backend.clock().delay(0.1);
    } while (!done);
  }

  // Like part_set, but also returns once the arm has practically stopped, so a motion that stalls
  // short of its target cannot hold the loop.
  void arm_set(std::vector<double> target) {
    int n = 0;
    arm->getAxes(&n);
    target.resize(n, 0.0);
    arm->positionMove(target.data());
    std::vector<double> a(n), b(n);
    for (;;) {
      arm->getEncoders(a.data());
      b = a;
      backend.clock().delay(0.05);
      bool done = false;
      arm->checkMotionDone(&done);
      arm->getEncoders(a.data());
      double s = 0.0;
      for (int j = 0; j < n; ++j) s += std::fabs(b[j] - a[j]);
      // The test is on the mean change per joint over 0.05 s: with 16 joints, one joint moving
      // 0.01 gives 0.000625 and counts as standing still.
      if (done || s / n < 0.001) return;
    }
  }

  void send(std::initializer_list<const char*> words, std::initializer_list<double> numbers) {
    bottle b;
    for (const char* w : words) b.add_string(w);
    for (double x : numbers) b.add_double(x);
    port->send(b);
  }

  // Takes the last but one value of the reply, index 1 of an x y z triple. A reply of fewer than
  // three values gives 0.0, which looks like a real height of zero.
  double height(const char* kind, int n) {
    bottle q, reply;
    q.add_string("world").add_string("get").add_string(kind).add_int(n);
    rpc->query(q, reply);
    return reply.size() >= 3 ? reply.get(reply.size() - 2).as_double() : 0.0;
  }

  // The old objects go first and the arm moves away before the new table is made; the objects
  // follow once head and torso have arrived.
  void scene_rebuild() {
    send({"world", "del", "all"}, {});
    arm_set({25, 10, -12, 106, 0, 0, 0});
    backend.clock().delay(0.2);
    send({"world", "mk", "sbox"}, {1.2, 0.02, 0.92, -0.1, 0.42, 0.73, 1, 1, 0});
    part_set(*head, {0, 0, 0, -30, 8});
    part_set(*torso, {0, 0, 20});
    send({"world", "mk", "model", "cyl.x", "blue.bmp"}, {0.04, 0.5, 0.338});
    send({"world", "mk", "model", "ball.x", "green.bmp"}, {-0.102, 0.5, 0.368});
    send({"world", "mk", "box"}, {0.065, 0.095, 0.065, -0.244, 0.5, 0.338, 1, 0, 0});
    double p = height("model", 2);
    backend.clock().delay(0.2);
    double q = height("model", 2);
    // Waits until model 2 has settled: readings of 0.5000 and 0.4990 mean another round, a change
    // of at most 0.0001 ends it. The other objects are not polled.
    while (std::fabs(q - p) > 0.0001) {
      backend.clock().delay(0.2);
      p = q;
      q = height("model", 2);
    }
    // The values are dropped; these queries are here for the time they take.
    height("model", 2);
    height("box", 1);
    height("model", 1);
  }
};

void scene_rebuild(benchmark::State& state) {
  rig r;
  for (auto _ : state) r.scene_rebuild();
  // kAvgIterations divides the world's clock by the iteration count, giving simulated time per
  // rebuild beside the measured real time.
  state.counters["world_s"] = benchmark::Counter(r.world.now(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(scene_rebuild)->Unit(benchmark::kMillisecond);

// As between episodes: the arm comes home from where the learner left it.
void scene_rebuild_after_reach(benchmark::State& state) {
  rig r;
  for (auto _ : state) {
    // The reach is kept out of the timing; only the rebuild, with its longer way home, is
    // measured.
    state.PauseTiming();
    r.arm_set({-60, 30, 40, 20});
    state.ResumeTiming();
    r.scene_rebuild();
  }
}
BENCHMARK(scene_rebuild_after_reach)->Unit(benchmark::kMillisecond);

void learning_step(benchmark::State& state) {
  rig r;
  r.scene_rebuild();
  r.arm_set({-40, 20, 10, 60});
  int k = 0;
  for (auto _ : state) {
    // getEncoders writes one value per axis, so the buffer must cover the whole arm although four
    // joints are used.
    std::vector<double> joints(16);
    r.arm->getEncoders(joints.data());
    // A few degrees on each of the four joints, back and forth.
    const double sign = (k++ % 2) ? -1.0 : 1.0;
    std::vector<double> target(joints.begin(), joints.begin() + 4);
    // The offsets are +2, +3, +4, +5 on one step and the same negated on the next, so the arm
    // swings around its start instead of drifting away.
    for (int j = 0; j < 4; ++j) target[j] += sign * (2.0 + j);
    r.arm_set(target);
    bottle skin;
    for (int i = 0; i < 4; ++i) r.skin->read(skin);
    r.height("model", 1);
    r.height("model", 2);
    r.height("box", 1);
  }
}
BENCHMARK(learning_step)->Unit(benchmark::kMicrosecond);

void camera_picture(benchmark::State& state) {
  rig r;
  r.scene_rebuild();
  rgb_frame frame;
  r.camera->connect();
  for (auto _ : state) {
    r.camera->read(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  r.camera->disconnect();
}
BENCHMARK(camera_picture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
