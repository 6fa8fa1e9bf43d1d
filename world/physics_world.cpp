#include "world/physics_world.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Collision categories: static boxes meet only falling objects, the arm
// meets only falling objects, falling objects meet everything.
constexpr unsigned long category_fixed = 1, category_dynamic = 2, category_arm = 4;
constexpr int max_contacts = 8;

// The solver's informational messages (such as an ill-conditioned contact
// step it recovers from) would interleave with the experiments' output.
void quiet_ode_message(int, const char*, va_list) {}

void init_ode_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
    dSetMessageHandler(&quiet_ode_message);
  });
}

void set_rotation(dGeomID geom, const rigid& pose) {
  dMatrix3 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i * 4 + j] = pose.r[i][j];
    r[i * 4 + 3] = 0.0;
  }
  dGeomSetRotation(geom, r);
}

void set_body_pose(dBodyID body, const rigid& pose) {
  dMatrix3 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i * 4 + j] = pose.r[i][j];
    r[i * 4 + 3] = 0.0;
  }
  dBodySetPosition(body, pose.t.x, pose.t.y, pose.t.z);
  dBodySetRotation(body, r);
}

rigid geom_pose(dGeomID geom) {
  const dReal* p = dGeomGetPosition(geom);
  const dReal* r = dGeomGetRotation(geom);
  rigid pose;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) pose.r[i][j] = r[i * 4 + j];
  pose.t = {p[0], p[1], p[2]};
  return pose;
}

// Whether the boxes around two geoms, grown by a margin, overlap.
bool near(dGeomID a, dGeomID b, double margin) {
  dReal p[6], q[6];
  dGeomGetAABB(a, p);
  dGeomGetAABB(b, q);
  for (int i = 0; i < 3; ++i)
    if (p[2 * i] > q[2 * i + 1] + margin || q[2 * i] > p[2 * i + 1] + margin) return false;
  return true;
}

// The box around a box grown by `grow` on every side (min and max per
// axis, as the engine orders them).
void box_bounds(const arm_box& box, double grow, double out[6]) {
  const double t[3] = {box.pose.t.x, box.pose.t.y, box.pose.t.z};
  const double size[3] = {box.size.x + 2 * grow, box.size.y + 2 * grow, box.size.z + 2 * grow};
  for (int i = 0; i < 3; ++i) {
    const double half = 0.5 * (std::fabs(box.pose.r[i][0]) * size[0] + std::fabs(box.pose.r[i][1]) * size[1] +
                               std::fabs(box.pose.r[i][2]) * size[2]);
    out[2 * i] = t[i] - half;
    out[2 * i + 1] = t[i] + half;
  }
}

// Whether such bounds clearly miss (by more than a micrometre) the box
// around a geom grown by a margin: then the engine's own test, whose box
// differs from these bounds in the last bits at most, finds them apart.
bool bounds_miss(const double b[6], dGeomID geom, double margin) {
  constexpr double slack = 1e-6;
  dReal q[6];
  dGeomGetAABB(geom, q);
  for (int i = 0; i < 3; ++i)
    if (b[2 * i] > q[2 * i + 1] + margin + slack || q[2 * i] > b[2 * i + 1] + margin + slack) return true;
  return false;
}

bool box_misses(const arm_box& box, double grow, dGeomID geom, double margin) {
  double b[6];
  box_bounds(box, grow, b);
  return bounds_miss(b, geom, margin);
}

bool awake(dGeomID geom) {
  dBodyID body = dGeomGetBody(geom);
  return body && dBodyIsEnabled(body);
}

// The angular velocity that turns rotation a into b within dt.
vec3 angular_velocity(const rigid& a, const rigid& b, double dt) {
  // d = b a^T
  double d[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d[i][j] = b.r[i][0] * a.r[j][0] + b.r[i][1] * a.r[j][1] + b.r[i][2] * a.r[j][2];
  double c = std::clamp((d[0][0] + d[1][1] + d[2][2] - 1.0) / 2.0, -1.0, 1.0);
  double angle = std::acos(c);
  vec3 v = {d[2][1] - d[1][2], d[0][2] - d[2][0], d[1][0] - d[0][1]};
  double s = norm(v);
  if (s < 1e-12 || angle < 1e-12) return {};
  return (angle / dt / s) * v;
}

}  // namespace

physics_world::physics_world() {
  init_ode_once();
  world_ = dWorldCreate();
  dWorldSetGravity(world_, 0.0, -gravity, 0.0);
  dWorldSetERP(world_, 0.2);
  dWorldSetCFM(world_, 1e-5);
  dWorldSetContactSurfaceLayer(world_, 0.0005);
  // Rolling and sliding objects come to rest instead of rolling for ever.
  dWorldSetLinearDamping(world_, 0.002);
  dWorldSetAngularDamping(world_, 0.02);
  // Objects at rest sleep: the solver skips them (most steps of a learning
  // run move only the arm) until something comes near them again.
  dWorldSetAutoDisableFlag(world_, 1);
  dWorldSetAutoDisableLinearThreshold(world_, rest_speed);
  dWorldSetAutoDisableAngularThreshold(world_, rest_turn);
  dWorldSetAutoDisableAverageSamplesCount(world_, 1);
  dWorldSetAutoDisableSteps(world_, rest_steps);
  dWorldSetAutoDisableTime(world_, 0.0);
  space_ = dSimpleSpaceCreate(nullptr);
  contacts_ = dJointGroupCreate(0);
  // The floor, where whatever leaves the table lands.
  dGeomID floor = dCreatePlane(space_, 0.0, 1.0, 0.0, 0.0);
  dGeomSetCategoryBits(floor, category_fixed);
  dGeomSetCollideBits(floor, category_dynamic);
  for (int s = 0; s < arm_segment_count; ++s) {
    arm_bodies_[s] = dBodyCreate(world_);
    dBodySetKinematic(arm_bodies_[s]);
    dBodySetAutoDisableFlag(arm_bodies_[s], 0);
    arm_geoms_[s] = dCreateBox(space_, 0.01, 0.01, 0.01);
    dGeomSetBody(arm_geoms_[s], arm_bodies_[s]);
    dGeomSetCategoryBits(arm_geoms_[s], category_arm);
    dGeomSetCollideBits(arm_geoms_[s], category_dynamic);
    probes_[s] = dCreateBox(nullptr, 0.01, 0.01, 0.01);
  }
}

physics_world::~physics_world() {
  for (dGeomID probe : probes_) dGeomDestroy(probe);
  dJointGroupDestroy(contacts_);
  dSpaceDestroy(space_);  // destroys the geoms in it
  dWorldDestroy(world_);  // destroys the bodies
}

int physics_world::add_solid(dGeomID geom, vec3 centre, bool fixed, const dMass* mass) {
  solid s;
  s.geom = geom;
  s.fixed = fixed;
  if (fixed) {
    dGeomSetPosition(geom, centre.x, centre.y, centre.z);
    dGeomSetCategoryBits(geom, category_fixed);
    dGeomSetCollideBits(geom, category_dynamic);
  } else {
    s.body = dBodyCreate(world_);
    dBodySetMass(s.body, mass);
    dGeomSetBody(geom, s.body);
    dBodySetPosition(s.body, centre.x, centre.y, centre.z);
    dGeomSetCategoryBits(geom, category_dynamic);
    dGeomSetCollideBits(geom, category_fixed | category_dynamic | category_arm);
  }
  solids_.push_back(s);
  ++changes_;
  press_known_ = false;
  return static_cast<int>(solids_.size()) - 1;
}

int physics_world::add_box(vec3 size, vec3 centre, bool fixed) {
  catch_up_arm();  // the space's order of geoms as the steps left it
  dGeomID geom = dCreateBox(space_, size.x, size.y, size.z);
  dMass m;
  dMassSetBoxTotal(&m, 1.0, size.x, size.y, size.z);
  return add_solid(geom, centre, fixed, &m);
}

int physics_world::add_sphere(double radius, vec3 centre) {
  catch_up_arm();  // the space's order of geoms as the steps left it
  dGeomID geom = dCreateSphere(space_, radius);
  dMass m;
  dMassSetSphereTotal(&m, 1.0, radius);
  return add_solid(geom, centre, false, &m);
}

int physics_world::add_cylinder(double radius, double height, vec3 centre) {
  catch_up_arm();  // the space's order of geoms as the steps left it
  dGeomID geom = dCreateCylinder(space_, radius, height);
  dMass m;
  dMassSetCylinderTotal(&m, 1.0, 3, radius, height);
  int id = add_solid(geom, centre, false, &m);
  // The cylinder's own axis is z; stand it up along the world's y.
  dMatrix3 r;
  dRFromAxisAndAngle(r, 1.0, 0.0, 0.0, -M_PI / 2);
  dBodySetRotation(solids_[id].body, r);
  return id;
}

void physics_world::remove_objects() {
  catch_up_arm();  // the space's order of geoms as the steps left it
  dJointGroupEmpty(contacts_);
  for (solid& s : solids_) {
    dGeomDestroy(s.geom);
    if (s.body) dBodyDestroy(s.body);
  }
  solids_.clear();
  ++changes_;
  press_known_ = false;
}

rigid physics_world::object_pose(int id) const { return geom_pose(solids_[id].geom); }

rigid physics_world::arm_solid_pose(int segment) const {
  catch_up_arm();
  return geom_pose(arm_geoms_[segment]);
}

void physics_world::place_arm(const arm_body& body) {
  arm_ = body;
  arm_moving_ = false;
  ++changes_;
  owed_move_ = false;
  owed_rests_ = 0;
  set_arm_bodies(body);
}

void physics_world::move_arm(const arm_body& body) {
  arm_next_ = body;
  arm_moving_ = true;
}

void physics_world::set_geom_pose(dGeomID geom, const arm_box& box, double grow) {
  dGeomBoxSetLengths(geom, box.size.x + 2 * grow, box.size.y + 2 * grow, box.size.z + 2 * grow);
  dGeomSetPosition(geom, box.pose.t.x, box.pose.t.y, box.pose.t.z);
  set_rotation(geom, box.pose);
}

double physics_world::arm_press(const arm_body& body) {
  // Asked twice for most poses: as the next pose, then as the present one.
  if (press_known_ && std::memcmp(&body, &press_body_, sizeof body) == 0) return press_;
  press_ = arm_press_uncached(body);
  press_body_ = body;
  press_known_ = true;
  return press_;
}

double physics_world::arm_press_uncached(const arm_body& body) {
  double deepest = 0.0;
  dContactGeom contact[max_contacts];
  for (int s = 0; s < arm_segment_count; ++s) {
    bool placed = false;
    for (const solid& o : solids_) {
      if (!o.fixed || box_misses(body.box[s], 0.0, o.geom, 0.0)) continue;
      if (!placed) set_geom_pose(probes_[s], body.box[s], 0.0);
      placed = true;
      if (!near(probes_[s], o.geom, 0.0)) continue;
      int n = dCollide(probes_[s], o.geom, max_contacts, contact, sizeof(dContactGeom));
      for (int i = 0; i < n; ++i) deepest = std::max(deepest, static_cast<double>(contact[i].depth));
    }
  }
  return deepest;
}

double physics_world::arm_overlap(const arm_body& body, int object, int first) {
  double deepest = 0.0;
  for (int s = first; s < arm_segment_count; ++s) deepest = std::max(deepest, box_overlap(body.box[s], object));
  return deepest;
}

double physics_world::box_overlap(const arm_box& box, int object) {
  double deepest = 0.0;
  dContactGeom contact[max_contacts];
  set_geom_pose(probes_[0], box, 0.0);
  if (!near(probes_[0], solids_[object].geom, 0.0)) return 0.0;
  int n = dCollide(probes_[0], solids_[object].geom, max_contacts, contact, sizeof(dContactGeom));
  for (int i = 0; i < n; ++i) deepest = std::max(deepest, static_cast<double>(contact[i].depth));
  return deepest;
}

unsigned physics_world::skin_contacts() {
  if (touch_known_ && touch_known_at_ == changes_) return touching_;
  touch_known_ = true;
  touch_known_at_ = changes_;
  touching_ = 0;
  dContactGeom contact[1];
  // The probes are scratch geoms: each part's box is put on the probe of
  // its own segment for the question.
  auto touches = [&](const arm_box& box, dGeomID probe) {
    bool placed = false;
    for (const solid& o : solids_) {
      if (box_misses(box, touch_margin, o.geom, 0.0)) continue;
      if (!placed) set_geom_pose(probe, box, touch_margin);
      placed = true;
      if (near(probe, o.geom, 0.0) && dCollide(probe, o.geom, 1, contact, sizeof(dContactGeom)) > 0) return true;
    }
    return false;
  };
  for (int f = 0; f < finger_count; ++f)
    if (touches(arm_.fingertip[f], probes_[first_finger + f])) touching_ |= 1u << f;
  if (touches(arm_.box[palm], probes_[palm])) touching_ |= palm_contact;
  return touching_;
}

void physics_world::near_callback(void* data, dGeomID a, dGeomID b) {
  static_cast<physics_world*>(data)->collide_pair(a, b);
}

void physics_world::collide_pair(dGeomID a, dGeomID b) {
  dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
  const bool arm_involved = (dGeomGetCategoryBits(a) | dGeomGetCategoryBits(b)) & category_arm;
  // Nothing to do where nothing is awake (a sleeping object stays put); an
  // object that the arm or a moving object comes near was woken before.
  if (arm_involved ? !(awake(a) && awake(b)) : !(awake(a) || awake(b))) return;
  dContact contact[max_contacts];
  int n = dCollide(a, b, max_contacts, &contact[0].geom, sizeof(dContact));
  for (int i = 0; i < n; ++i) {
    dSurfaceParameters& s = contact[i].surface;
    s.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM;
    s.mu = arm_involved ? 1.0 : 0.6;
    s.soft_erp = 0.3;
    s.soft_cfm = 1e-5;
    dJointID j = dJointCreateContact(world_, contacts_, &contact[i]);
    dJointAttach(j, ba, bb);
  }
}

void physics_world::wake_objects_near_motion() {
  // The arm moves a centimetre a step at most; what it may reach in this
  // step wakes, and so does whatever a woken object may reach.
  constexpr double margin = 0.02;
  bool woke = true;
  while (woke) {
    woke = false;
    // Most steps nothing is awake: then only the arm can wake anything.
    bool any_awake = objects_awake();
    for (const solid& o : solids_) {
      if (o.fixed || dBodyIsEnabled(o.body)) continue;
      bool wake = false;
      for (int s = 0; s < arm_segment_count && !wake; ++s) wake = arm_near(s, o.geom, margin);
      for (const solid& other : solids_) {
        if (wake || !any_awake) break;
        if (&other != &o && awake(other.geom)) wake = near(other.geom, o.geom, margin);
      }
      if (wake) {
        dBodyEnable(o.body);
        woke = any_awake = true;
      }
    }
  }
}

bool physics_world::arm_near(int segment, dGeomID geom, double margin) const {
  if (owed_move_ || owed_rests_ > 0) {
    // The segment's box as the arm has it differs from the body's (whose
    // rotation the engine keeps orthonormal) in the last bits only: a clear
    // miss needs no body.
    if (arm_bounds_at_ != changes_ || !arm_bounds_known_) {
      for (int s = 0; s < arm_segment_count; ++s) box_bounds(arm_.box[s], 0.0, arm_bounds_[s]);
      arm_bounds_at_ = changes_;
      arm_bounds_known_ = true;
    }
    if (bounds_miss(arm_bounds_[segment], geom, margin)) return false;
    catch_up_arm();
  }
  return near(arm_geoms_[segment], geom, margin);
}

bool physics_world::objects_awake() const {
  for (const solid& o : solids_)
    if (o.body && dBodyIsEnabled(o.body)) return true;
  return false;
}

void physics_world::set_arm_bodies(const arm_body& body) const {
  for (int s = 0; s < arm_segment_count; ++s) {
    dGeomBoxSetLengths(arm_geoms_[s], body.box[s].size.x, body.box[s].size.y, body.box[s].size.z);
    set_body_pose(arm_bodies_[s], body.box[s].pose);
    dBodySetLinearVel(arm_bodies_[s], 0, 0, 0);
    dBodySetAngularVel(arm_bodies_[s], 0, 0, 0);
  }
}

// What the engine's step does to the arm's bodies while every object
// sleeps: no contact (the arm meets only awake objects), and each body, one
// island each in the order of the engine's list of bodies (the newest
// first), is carried along its velocities (zero at rest) and its geom moves
// to the front of the space, whose order decides the order of later
// contacts. The quaternion is normalised again and the rotation rebuilt
// from it. Gives whether any of that changed a bit of the bodies' poses.
bool physics_world::rest_arm_bodies(double dt) const {
  dSpaceClean(space_);
  bool changed = false;
  for (int s = arm_segment_count - 1; s >= 0; --s) {
    dBodyID body = arm_bodies_[s];
    dReal before[3 + 4 + 12];
    std::memcpy(before, dBodyGetPosition(body), 3 * sizeof(dReal));
    std::memcpy(before + 3, dBodyGetQuaternion(body), 4 * sizeof(dReal));
    std::memcpy(before + 7, dBodyGetRotation(body), 12 * sizeof(dReal));
    const dReal* v = dBodyGetLinearVel(body);
    dBodySetPosition(body, before[0] + dt * v[0], before[1] + dt * v[1], before[2] + dt * v[2]);
    dQuaternion q, dq;
    for (int j = 0; j < 4; ++j) q[j] = before[3 + j];
    dDQfromW(dq, dBodyGetAngularVel(body), q);
    for (int j = 0; j < 4; ++j) q[j] += dt * dq[j];
    dBodySetQuaternion(body, q);
    changed = changed || std::memcmp(before, dBodyGetPosition(body), 3 * sizeof(dReal)) != 0 ||
              std::memcmp(before + 3, dBodyGetQuaternion(body), 4 * sizeof(dReal)) != 0 ||
              std::memcmp(before + 7, dBodyGetRotation(body), 12 * sizeof(dReal)) != 0;
  }
  return changed;
}

void physics_world::catch_up_arm() const {
  if (owed_move_) {
    // The last of the moves without the engine: its step's notice of motion
    // for each body (the pose it carried them to is replaced at once), then
    // the new pose.
    dSpaceClean(space_);
    for (int s = arm_segment_count - 1; s >= 0; --s) {
      const dReal* p = dBodyGetPosition(arm_bodies_[s]);
      dBodySetPosition(arm_bodies_[s], p[0], p[1], p[2]);
    }
    set_arm_bodies(arm_);
    owed_move_ = false;
  }
  // Steps at rest change the bodies' last bits once or twice, then nothing:
  // from the first that changes nothing on, all are alike.
  while (owed_rests_ > 0) {
    --owed_rests_;
    if (!rest_arm_bodies(owed_dt_)) owed_rests_ = 0;
  }
}

void physics_world::step(double dt) {
  if (owed_rests_ > 0 && dt != owed_dt_) catch_up_arm();
  wake_objects_near_motion();
  if (always_step_engine_ || objects_awake()) {
    catch_up_arm();
    if (arm_moving_) {
      // The kinematic boxes start where they are and carry the velocities
      // that take them to their next pose, so what they meet is pushed.
      for (int s = 0; s < arm_segment_count; ++s) {
        const arm_box& from = arm_.box[s];
        const arm_box& to = arm_next_.box[s];
        vec3 v = (1.0 / dt) * (to.pose.t - from.pose.t);
        vec3 w = angular_velocity(from.pose, to.pose, dt);
        dBodySetLinearVel(arm_bodies_[s], v.x, v.y, v.z);
        dBodySetAngularVel(arm_bodies_[s], w.x, w.y, w.z);
      }
    }
    dSpaceCollide(space_, this, &near_callback);
    dWorldStep(world_, dt);
    dJointGroupEmpty(contacts_);
    ++changes_;
  } else {
    // Only the arm moves: its bodies follow when something asks for them.
    owed_dt_ = dt;
    if (arm_moving_) {
      arm_ = arm_next_;
      arm_moving_ = false;
      ++changes_;
      owed_move_ = true;
      owed_rests_ = 0;
    } else {
      ++owed_rests_;
    }
    return;
  }
  if (arm_moving_) {
    place_arm(arm_next_);
  } else {
    for (dBodyID body : arm_bodies_) {
      dBodySetLinearVel(body, 0, 0, 0);
      dBodySetAngularVel(body, 0, 0, 0);
    }
  }
}
