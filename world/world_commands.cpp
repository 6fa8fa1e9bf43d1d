// The world's command language: "world mk ...", "world del all" and
// "world get ...", each answered with "ok", a position or "fail" and a reason.
#include "world/sim_world.h"

#include "world/finite_targets.h"

#include <string>

namespace {

// The bounds test comes first, so a command that is too short simply does not match.
bool is_string(const bottle& b, std::size_t i, const char* text) {
  return i < b.size() && b.get(i).type == bottle_value::kind::string && b.get(i).text == text;
}

// The numbers from index `from` to the end; false if anything else is there.
bool numbers_from(const bottle& b, std::size_t from, std::vector<double>& out) {
  // An empty tail succeeds with no numbers, so callers check the count as well. After a failure
  // out holds the numbers that came before the wrong value.
  out.clear();
  for (std::size_t i = from; i < b.size(); ++i) {
    if (!b.get(i).is_number()) return false;
    out.push_back(b.get(i).as_double());
  }
  return true;
}

void fail(bottle& reply, const std::string& reason) {
  reply.clear();
  reply.add_string("fail");
  reply.add_string(reason);
}

void ok(bottle& reply) {
  reply.clear();
  reply.add_string("ok");
}

void position_reply(bottle& reply, vec3 p) {
  reply.clear();
  reply.add_double(p.x);
  reply.add_double(p.y);
  reply.add_double(p.z);
}

// An unknown name leaves colour as it was.
bool texture_colour(const std::string& name, vec3& colour) {
  if (name == "red.bmp") colour = {1, 0, 0};
  else if (name == "green.bmp") colour = {0, 1, 0};
  else if (name == "blue.bmp") colour = {0, 0, 1};
  else return false;
  return true;
}

}  // namespace

// Chooses by the second word, then the third. A command is checked in full before the world is
// touched, so one answered with "fail" has changed nothing. Each path clears the reply before
// filling it, so nothing from an earlier use remains.
void sim_world::execute(const bottle& command, bottle& reply) {
  std::vector<double> n;
  if (!is_string(command, 0, "world")) return fail(reply, "unknown command: " + command.to_string());

  if (is_string(command, 1, "mk")) {
    if (is_string(command, 2, "box") || is_string(command, 2, "sbox")) {
      if (!numbers_from(command, 3, n) || n.size() != 9)
        return fail(reply, "mk box and sbox take sx sy sz x y z r g b");
      // NaN and infinities pass as numbers above, so they are turned away here before they reach
      // the physics.
      if (first_non_finite(n.data(), 9) >= 0) return fail(reply, "mk box and sbox take finite numbers");
      // The new object's number is not sent back; a client has to count what it made of each kind,
      // box and sbox apart.
      make_box({n[0], n[1], n[2]}, {n[3], n[4], n[5]}, {n[6], n[7], n[8]}, command.get(2).text == "sbox");
      return ok(reply);
    }
    if (is_string(command, 2, "model")) {
      solid_shape shape;
      if (is_string(command, 3, "cyl.x")) shape = solid_shape::cylinder;
      else if (is_string(command, 3, "ball.x")) shape = solid_shape::sphere;
      else return fail(reply, "unknown model: mk model takes cyl.x or ball.x");
      // Textures name the colour; the first one counts, none leaves it grey.
      std::size_t i = 4;
      vec3 colour = {0.6, 0.6, 0.6};
      bool coloured = false;
      // Runs to the first number. In "world mk model cyl.x red.bmp blue.bmp 0 0.5 0.3" it stops at
      // index 6 with red kept; blue is passed over but must still be a known name.
      for (; i < command.size() && !command.get(i).is_number(); ++i) {
        vec3 c;
        if (!texture_colour(command.get(i).text, c)) return fail(reply, "unknown texture: " + command.get(i).text);
        if (!coloured) colour = c;
        coloured = true;
      }
      // With no coordinates i is at the end and n stays empty, so the count test catches that too.
      if (!numbers_from(command, i, n) || n.size() != 3) return fail(reply, "mk model takes a model, a texture and x y z");
      if (first_non_finite(n.data(), 3) >= 0) return fail(reply, "mk model takes finite numbers");
      make_model(shape, {n[0], n[1], n[2]}, colour);
      return ok(reply);
    }
    return fail(reply, "unknown object: mk takes box, sbox or model");
  }

  if (is_string(command, 1, "del")) {
    // The exact size turns away extra words, so "world del all 3" deletes nothing.
    if (is_string(command, 2, "all") && command.size() == 3) {
      delete_all();
      return ok(reply);
    }
    return fail(reply, "del takes all");
  }

  if (is_string(command, 1, "get")) {
    // The hand takes no index, so it is answered before a kind is chosen.
    if (is_string(command, 2, "rhand") && command.size() == 3) {
      position_reply(reply, right_hand());
      return;
    }
    object_kind kind;
    if (is_string(command, 2, "box")) kind = object_kind::box;
    else if (is_string(command, 2, "sbox")) kind = object_kind::static_box;
    else if (is_string(command, 2, "model")) kind = object_kind::model;
    else return fail(reply, "get takes box n, sbox n, model n or rhand");
    if (!numbers_from(command, 3, n) || n.size() != 1)
      return fail(reply, "get " + command.get(2).text + " takes one index");
    vec3 where;
    // Indexes below 1 or above the count fail here: with two models, asking for model 3 gives "no
    // model 3".
    if (!position(kind, command.get(3).as_int(), where))
      return fail(reply, "no " + command.get(2).text + " " + std::to_string(command.get(3).as_int()));
    position_reply(reply, where);
    return;
  }
  // Reached when the second word is not mk, del or get, or when "world" stands alone.
  return fail(reply, "unknown command: " + command.to_string());
}
