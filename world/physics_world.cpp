#include "world/physics_world.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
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
  return static_cast<int>(solids_.size()) - 1;
}

int physics_world::add_box(vec3 size, vec3 centre, bool fixed) {
  dGeomID geom = dCreateBox(space_, size.x, size.y, size.z);
  dMass m;
  dMassSetBoxTotal(&m, 1.0, size.x, size.y, size.z);
  return add_solid(geom, centre, fixed, &m);
}

int physics_world::add_sphere(double radius, vec3 centre) {
  dGeomID geom = dCreateSphere(space_, radius);
  dMass m;
  dMassSetSphereTotal(&m, 1.0, radius);
  return add_solid(geom, centre, false, &m);
}

int physics_world::add_cylinder(double radius, double height, vec3 centre) {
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
  dJointGroupEmpty(contacts_);
  for (solid& s : solids_) {
    dGeomDestroy(s.geom);
    if (s.body) dBodyDestroy(s.body);
  }
  solids_.clear();
}

rigid physics_world::object_pose(int id) const { return geom_pose(solids_[id].geom); }

rigid physics_world::arm_solid_pose(int segment) const { return geom_pose(arm_geoms_[segment]); }

void physics_world::place_arm(const arm_body& body) {
  arm_ = body;
  arm_moving_ = false;
  for (int s = 0; s < arm_segment_count; ++s) {
    dGeomBoxSetLengths(arm_geoms_[s], body.box[s].size.x, body.box[s].size.y, body.box[s].size.z);
    set_body_pose(arm_bodies_[s], body.box[s].pose);
    dBodySetLinearVel(arm_bodies_[s], 0, 0, 0);
    dBodySetAngularVel(arm_bodies_[s], 0, 0, 0);
  }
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
  double deepest = 0.0;
  dContactGeom contact[max_contacts];
  for (int s = 0; s < arm_segment_count; ++s) {
    set_geom_pose(probes_[s], body.box[s], 0.0);
    for (const solid& o : solids_) {
      if (!o.fixed || !near(probes_[s], o.geom, 0.0)) continue;
      int n = dCollide(probes_[s], o.geom, max_contacts, contact, sizeof(dContactGeom));
      for (int i = 0; i < n; ++i) deepest = std::max(deepest, static_cast<double>(contact[i].depth));
    }
  }
  return deepest;
}

double physics_world::arm_overlap(const arm_body& body, int object, int first) {
  double deepest = 0.0;
  dContactGeom contact[max_contacts];
  for (int s = first; s < arm_segment_count; ++s) {
    set_geom_pose(probes_[s], body.box[s], 0.0);
    if (!near(probes_[s], solids_[object].geom, 0.0)) continue;
    int n = dCollide(probes_[s], solids_[object].geom, max_contacts, contact, sizeof(dContactGeom));
    for (int i = 0; i < n; ++i) deepest = std::max(deepest, static_cast<double>(contact[i].depth));
  }
  return deepest;
}

bool physics_world::hand_touches() {
  dContactGeom contact[1];
  for (int s : {palm, fingers}) {
    set_geom_pose(probes_[s], arm_.box[s], touch_margin);
    for (const solid& o : solids_)
      if (near(probes_[s], o.geom, 0.0) && dCollide(probes_[s], o.geom, 1, contact, sizeof(dContactGeom)) > 0)
        return true;
  }
  return false;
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
    for (const solid& o : solids_) {
      if (o.fixed || dBodyIsEnabled(o.body)) continue;
      bool wake = false;
      for (int s = 0; s < arm_segment_count && !wake; ++s) wake = near(arm_geoms_[s], o.geom, margin);
      for (const solid& other : solids_)
        if (!wake && &other != &o && awake(other.geom)) wake = near(other.geom, o.geom, margin);
      if (wake) {
        dBodyEnable(o.body);
        woke = true;
      }
    }
  }
}

void physics_world::step(double dt) {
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
  wake_objects_near_motion();
  dSpaceCollide(space_, this, &near_callback);
  dWorldStep(world_, dt);
  dJointGroupEmpty(contacts_);
  if (arm_moving_) {
    place_arm(arm_next_);
  } else {
    for (dBodyID body : arm_bodies_) {
      dBodySetLinearVel(body, 0, 0, 0);
      dBodySetAngularVel(body, 0, 0, 0);
    }
  }
}
