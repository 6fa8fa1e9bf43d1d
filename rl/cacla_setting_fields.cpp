/*
 * Builds the table that carries each learner setting's checks, default and documentation, one row
 * per field. A row is made by choice, number, number_or_null or count, which pack three closures
 * around a pointer to a cacla_settings member: one checks and stores a JSON value, one reads the
 * member back as JSON, one restores the default. The range helpers supply both the test and its
 * wording, so error lines and the README cannot drift from what is accepted. The table is built
 * once, on first use, and is then shared by lookup by name, the constructor of cacla_settings and
 * the Markdown table.
 */
#include "rl/cacla_setting_fields.h"

#include "numerics/json_excerpt.h"

#include <nlohmann/json.hpp>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using json = nlohmann::json;
using rules = cacla_settings;

// The shortest text that reads back as x: 0.300025, 1, 0.0005.
std::string number_text(double x) {
  // Fixed notation never uses an exponent, so extreme values are long: the largest double has 309
  // digits before the point and the tiniest ones some 324 after it. 400 characters hold either
  // with its sign, which is why the error code of to_chars is not looked at.
  char text[400];
  const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed).ptr;
  // to_chars writes no terminating null, so the string is cut at the end pointer it returned.
  return std::string(text, end);
}

// The numbers a number field takes: lo .. hi, either end open or closed.
struct number_range {
  // Both ends must be finite: the largest double stands for "no limit", as finite() sets it.
  double lo, hi;
  // An open end is itself excluded from the range, a closed one included.
  bool lo_open, hi_open;

  // Not-a-number and the infinities fail before any comparison. The setters below rely on this,
  // passing a NaN for a value that is no number at all. With lo 0, hi 1 and hi open, 0 is taken
  // and 1 is not.
  bool holds(double x) const {
    return std::isfinite(x) && (lo_open ? x > lo : x >= lo) && (hi_open ? x < hi : x <= hi);
  }
  // The wording must agree with holds. The range of finite() is recognised by its exact bounds;
  // above_at_most(0, 2) reads "a number above 0, at most 2", from_to_below(0, 1) "a number from 0
  // to below 1". The form for an open lower end calls hi included, which fits above_at_most, the
  // only helper that opens lo.
  std::string text() const {
    if (lo == -std::numeric_limits<double>::max() && hi == std::numeric_limits<double>::max()) return "a finite number";
    if (lo_open) return "a number above " + number_text(lo) + ", at most " + number_text(hi);
    return "a number from " + number_text(lo) + " to " + (hi_open ? "below " : "") + number_text(hi);
  }
};

// The helpers name which ends belong to the range, so that a row of the table needs no bare true
// and false.
number_range from_to(double lo, double hi) { return {lo, hi, false, false}; }
number_range from_to_below(double lo, double hi) { return {lo, hi, false, true}; }
number_range above_at_most(double lo, double hi) { return {lo, hi, true, false}; }
// For costs that may have either sign and any size; holds still refuses infinities.
number_range finite() {
  return {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), false, false};
}

// The single shape of a refusal, whatever the kind of field. The caller puts the field's name in
// front, so the text starts in lower case and names no field.
std::string refusal(const std::string& expected, const json& value) {
  return "expected " + expected + ", got " + json_excerpt(value);
}

// A choice: its JSON names in the order of the enum's values.
template <typename E>
cacla_setting_field choice(const char* name, E cacla_settings::*member, std::vector<std::string> names, E fallback,
                           const char* meaning) {
  // Joins the quoted names for the error line: distance and contact-reaches become "distance" or
  // "contact-reaches".
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i) expected += (i ? " or \"" : "\"") + names[i] + "\"";
  // The values follow the member order of cacla_setting_field; written_at_default is left out and
  // so stays true. The closures capture by value because they outlive this call: the table keeps
  // them, while names, member and fallback end with the function.
  return {name, expected, names, meaning,
          [=](const json& value, cacla_settings& s, std::string& why) {
            // Only a string can match. A number is refused even if it equals an enum value, so
            // files do not depend on the enum's numbering.
            if (value.is_string()) {
              const std::string& text = value.get_ref<const std::string&>();
              // Names are compared exactly, capitals included.
              for (std::size_t i = 0; i < names.size(); ++i)
                if (text == names[i]) {
                  // The position in names becomes the enum value: "td-error" is at index 1, which
                  // is td_error. The getter goes the other way and indexes names with the enum
                  // value, so an enum that gains or reorders values needs the same change in its
                  // row, or the getter would give the wrong name or read past the list.
                  s.*member = static_cast<E>(i);
                  return true;
                }
            }
            // Reached by a wrong type and by an unknown name alike; the member keeps its value.
            why = refusal(expected, value);
            return false;
          },
          [=](const cacla_settings& s) { return json(names[static_cast<std::size_t>(s.*member)]); },
          [=](cacla_settings& s) { s.*member = fallback; }};
}

// A field that holds a double. The range is captured by value and serves both the check and the
// wording of the refusal.
cacla_setting_field number(const char* name, double cacla_settings::*member, number_range range, double fallback,
                           const char* meaning) {
  return {name, range.text(), {}, meaning,
          [=](const json& value, cacla_settings& s, std::string& why) {
            // A whole number in the file, such as 1, is a number too and is converted. Strings,
            // booleans and null become NaN, which no range holds, so one test covers wrong type
            // and wrong size.
            const double x = value.is_number() ? value.get<double>() : std::nan("");
            // The member is written only once the value has passed.
            if (range.holds(x)) {
              s.*member = x;
              return true;
            }
            // On an open lower end the line says only which side to be on.
            why = range.lo_open && x == range.lo ? "expected a number above " + number_text(range.lo)
                                                 : refusal(range.text(), value);
            // For action_scale, 0 gives "expected a number above 0", while 3 gives the full
            // "expected a number above 0, at most 2" with the value quoted. A NaN equals nothing,
            // so a wrong type gets the full line as well.
            return false;
          },
          [=](const cacla_settings& s) { return json(s.*member); },
          [=](cacla_settings& s) { s.*member = fallback; }};
}

// A number in range, or null for "as another field" (unset).
cacla_setting_field number_or_null(const char* name, std::optional<double> cacla_settings::*member, number_range range,
                                   const char* meaning) {
  // Captured by the setter and also stored in the row, so the table and the refusal say the same,
  // such as "null or a number from 0 to 1".
  const std::string expected = "null or " + range.text();
  return {name, expected, {}, meaning,
          [=](const json& value, cacla_settings& s, std::string& why) {
            // Null is tested first because it is not a number and would otherwise be refused
            // below. It empties the optional, which lets a later file undo an override made by an
            // earlier one.
            if (value.is_null()) {
              (s.*member).reset();
              return true;
            }
            // From here on the check is that of number: what is not a number turns into NaN and
            // fails the range.
            const double x = value.is_number() ? value.get<double>() : std::nan("");
            if (range.holds(x)) {
              s.*member = x;
              return true;
            }
            // The optional is left as it was, neither emptied nor set.
            why = refusal(expected, value);
            return false;
          },
          [=](const cacla_settings& s) { return (s.*member) ? json(*(s.*member)) : json(nullptr); },
          [=](cacla_settings& s) { (s.*member).reset(); }};
}

// A whole number in lo .. hi.
cacla_setting_field count(const char* name, int cacla_settings::*member, int lo, int hi, int fallback,
                          const char* meaning) {
  // Both ends are included: actor_hidden reads "a whole number in 1 .. 10000".
  const std::string expected = "a whole number in " + std::to_string(lo) + " .. " + std::to_string(hi);
  return {name, expected, {}, meaning,
          [=](const json& value, cacla_settings& s, std::string& why) {
            // The test is on the JSON type, not on the value: 75 passes, while 75.0 is parsed as a
            // floating-point number and is refused.
            if (value.is_number_integer()) {
              // Read wider than int so that the range check sees the real size: 5000000000 would
              // not fit an int and must be refused, not cut down. An unsigned value too large even
              // for long long turns negative and falls below the lower end of 1 used by the rows
              // here.
              const auto x = value.get<long long>();
              if (x >= lo && x <= hi) {
                // The cast loses nothing, since lo and hi are ints themselves.
                s.*member = static_cast<int>(x);
                return true;
              }
            }
            why = refusal(expected, value);
            return false;
          },
          [=](const cacla_settings& s) { return json(s.*member); },
          [=](cacla_settings& s) { s.*member = fallback; }};
}

// A field added after settings files were first kept (see written_at_default).
cacla_setting_field added_later(cacla_setting_field field) {
  // Affects only what cacla_settings_to_json writes. Reading, checking and the README treat the
  // row like the others.
  field.written_at_default = false;
  return field;
}

// The constructor of cacla_settings sets members only through these rows, so a plain member
// without a row would stay uninitialised. The fallback given here is therefore the real default.
// Row order is the README's order and nothing else depends on it: lookup goes by name. A meaning
// is copied into a Markdown table cell as it is, so it must hold no line break and no vertical
// bar.
std::vector<cacla_setting_field> make_fields() {
  return {
      choice("actor_update", &rules::actor_update, {"critic-rise", "td-error"}, rules::actor_update_rule::critic_rise,
             "when a learning step trains the actor towards the step made: `\"critic-rise\"` when the critic values "
             "the new state above the old one, V(s') > V(s); `\"td-error\"` when the critic's target beats its value "
             "of the old state, y − V(s) > 0 (y as under `gamma`)"),
      choice("actor_target", &rules::actor_target, {"step-commanded", "step-reached"},
             rules::actor_target_rule::step_commanded,
             "what the actor is trained towards, divided by `action_scale`: `\"step-commanded\"` the step sent to the "
             "arm after the ±1 clip of the normalised joints; `\"step-reached\"` the joints read after the move minus "
             "those before (normalised), which the arm's limits can make smaller"),
      choice("state", &rules::state, {"joints", "joints+hand-to-target"}, rules::state_encoding::joints,
             "the networks' input: `\"joints\"` 12 values (4 normalised joints, location one-hot, action one-hot, "
             "touch reading, bias −1); `\"joints+hand-to-target\"` 15 values: the same with the target's position "
             "minus the hand's (x, y, z, metres) between the touch reading and the bias"),
      choice("exploration", &rules::exploration, {"replace", "gaussian"}, rules::exploration_rule::replace,
             "exploring steps: `\"replace\"` sets the actor's step to uniform noise of half-width (d − "
             "`exploration_width_offset`) × `exploration_width_scale` (d: hand-to-target distance); `\"gaussian\"` adds normal noise of standard "
             "deviation `exploration_sigma` to the actor's step (Box-Muller on pairs of draws of the random source). "
             "Every learning step takes five draws either way: one for whether it explores, four for the noise"),
      number("exploration_probability", &rules::exploration_probability, from_to(0, 1), 0.4,
             "share of exploring steps: a step explores when its draw (0 … 32767) exceeds (1 − p) × 32767"),
      added_later(number_or_null("push_exploration_probability", &rules::push_exploration_probability,
                                 from_to(0, 1),
                                 "share of exploring steps under push, where it differs from the others' (null: "
                                 "`exploration_probability`); a push has to find its way round the neighbours, "
                                 "which more exploring finds, where pointing only loses by it")),
      number("exploration_width_scale", &rules::exploration_width_scale, from_to(0, 100), 1.0,
             "scales the uniform noise of `\"replace\"`"),
      added_later(number_or_null("point_exploration_width_scale", &rules::point_exploration_width_scale,
                                 from_to(0, 100),
                                 "scales the uniform noise of `\"replace\"` under point, where it differs from the "
                                 "others' (null: `exploration_width_scale`); a pointing hand stays about 0.25 m from "
                                 "the target, so its exploring steps do not narrow at the goal as touch's and push's "
                                 "do near contact")),
      number("exploration_width_offset", &rules::exploration_width_offset, from_to(0, 1), 0.1,
             "the distance (metres) taken from d in the `\"replace\"` noise's half-width; the fingers meet an "
             "object with the hand point 0.12–0.17 m from its centre, so an offset there makes exploring steps "
             "nearly still at contact, where 0.1 leaves them 0.02–0.07 wide"),
      number("exploration_sigma", &rules::exploration_sigma, from_to(0, 10), 0.05,
             "standard deviation of the `\"gaussian\"` noise in normalised joint units"),
      number("gamma", &rules::gamma, from_to_below(0, 1), 0.0,
             "discount γ: the critic's target is r + 0·V(s') at 0 (the reward after the move) and "
             "(1 − γ)·r + γ·V(s') above, which stays within the tanh critic's range"),
      number("actor_rate", &rules::actor_rate, from_to(0, 10), 0.0005, "learning rate of the actor"),
      number("critic_rate", &rules::critic_rate, from_to(0, 10), 0.01, "learning rate of the critic"),
      number("action_scale", &rules::action_scale, above_at_most(0, 2), 0.300025,
             "the actor's output times this is the step in normalised joint units"),
      count("actor_hidden", &rules::actor_hidden, 1, 10000, 40, "hidden units of the actor, the bias unit included"),
      count("critic_hidden", &rules::critic_hidden, 1, 10000, 20, "hidden units of the critic, the bias unit included"),
      number("contact_cost", &rules::contact_cost, finite(), 0.3,
             "the touch reward is −2 × hand-to-target distance minus `contact_cost` on contact with the target "
             "before it moved; a negative cost rewards contact"),
      number("wrong_contact_cost", &rules::wrong_contact_cost, finite(), 0.5,
             "what the touch reward subtracts instead of `contact_cost` on any other contact"),
      added_later(number("push_disturb_cost", &rules::push_disturb_cost, from_to(0, 10), 0.0,
                         "what the push reward subtracts after a step that leaves an object other than the target "
                         "moved (0: nothing); the hand that pushes a neighbour out of its way otherwise earns as "
                         "much as one that went round it")),
      count("episode_steps", &rules::episode_steps, 1, 100000, 75,
            "learning steps of a training episode; a spoilt episode still ends at most 7 steps later"),
      choice("touch_reward", &rules::touch_reward, {"distance", "contact-reaches"}, rules::touch_reward_rule::distance,
             "`\"contact-reaches\"`: on contact with the target before it moved the touch reward's distance term "
             "counts as 0, so the reward is −`contact_cost`; a hand hovering beside the object (its centre about "
             "0.05 m away) gets about −0.1, so with a `contact_cost` below that contact pays, where under "
             "`\"distance\"` it never does"),
      number("min_step", &rules::min_step, from_to(0, 2), 0.0,
             "the least length (Euclidean, normalised joint units) of the actor's proposed step, after "
             "`action_scale`, in learning and greedy steps: a shorter non-zero proposal is stretched to it along its "
             "direction (0: none). Against proposals that shrink to nothing while the hand is still far from the "
             "target"),
      added_later(number_or_null("point_min_step", &rules::point_min_step, from_to(0, 2),
                                 "the least step under point, where it differs from the others' (null: "
                                 "`min_step`); at its goal a pointing arm has nowhere to go, and the stretch swings "
                                 "it back and forth round the goal, the wider the longer the least step")),
      choice("touch_contact", &rules::touch_contact, {"moves-on", "holds", "ends-episode", "stops-at-contact"},
             rules::touch_contact_rule::moves_on,
             "light contact under touch (the skin on the target before it moved): `\"moves-on\"` treats it as any "
             "other state; `\"holds\"` leaves a proposed step shorter than `min_step` as it is while in contact, so "
             "the hand can stay; `\"ends-episode\"` ends a training episode after the step that reached it, with "
             "the critic's target r (nothing follows), and a greedy step makes no move while in that contact; "
             "`\"stops-at-contact\"` is `\"ends-episode\"` with every touch step a guarded move: the arm is held "
             "where the hand's skin first touches anything"),
      added_later(choice("touch_distance", &rules::touch_distance, {"hand", "index-fingertip"},
                         rules::touch_distance_rule::hand,
                         "what the touch reward's distance to the target is measured from: `\"hand\"` the hand's "
                         "position as the world reports it; `\"index-fingertip\"` the index fingertip's, from the "
                         "torso's and arm's joint readings through the arm's kinematics. The touch reading is the "
                         "index fingertip's skin, which the hand's point, 10 cm behind it, does not lead to")),
      added_later(choice("touch_goal", &rules::touch_goal, {"centre", "top"}, rules::touch_goal_rule::centre,
                         "what the touch reward's distance is measured to: `\"centre\"` the target's centre; "
                         "`\"top\"` the middle of its top (the centre raised by half the upright object's "
                         "height), so that the reward leads the hand over the objects to the target rather than "
                         "against the neighbour in its way")),
      added_later(number("touch_wrist_prosup", &rules::touch_wrist_prosup, from_to(-90, 90), 0.0,
                         "where the wrist's pronation-supination (arm joint 4, degrees) is held through a touch "
                         "episode (turned there from home when the scene is made; point and push keep home's): the "
                         "hand's fingers are spread, the index fingertip out sideways across the hand, and a turned "
                         "wrist lets the hand lead with it")),
      added_later(number("touch_wrist_pitch", &rules::touch_wrist_pitch, from_to(-90, 0), 0.0,
                         "where the wrist's pitch (arm joint 5, degrees) is held through a touch episode, as "
                         "`touch_wrist_prosup`")),
      added_later(number("touch_wrist_yaw", &rules::touch_wrist_yaw, from_to(-20, 40), 0.0,
                         "where the wrist's yaw (arm joint 6, degrees) is held through a touch episode, as "
                         "`touch_wrist_prosup`")),
  };
}

// Floating-point defaults go through number_text, which prints 1.0 as 1 and avoids exponents.
// Whole numbers, quoted choice names and null are printed as JSON writes them.
std::string markdown_value(const json& value) {
  std::string text = "`";
  text += value.is_number_float() ? number_text(value.get<double>()) : value.dump();
  text += '`';
  return text;
}

}  // namespace

const std::vector<cacla_setting_field>& cacla_setting_fields() {
  // A local static is built on the first call, even if that comes from the constructor of a global
  // cacla_settings. make_fields must not create a cacla_settings: its constructor calls this
  // function, which would enter the initialisation again while it is still running.
  static const std::vector<cacla_setting_field> fields = make_fields();
  return fields;
}

// A linear search is enough for a table this short. The pointer refers to the shared table, which
// is never changed after it is built, so it stays valid and the caller does not own it.
const cacla_setting_field* cacla_setting_field_named(const std::string& name) {
  for (const cacla_setting_field& field : cacla_setting_fields())
    if (field.name == name) return &field;
  return nullptr;
}

std::string cacla_setting_fields_markdown() {
  // The default column is read from a freshly constructed object through each row's getter, so it
  // shows what a run without overrides uses.
  const cacla_settings defaults;
  std::string table = "| field | values | default | meaning |\n|---|---|---|---|\n";
  for (const cacla_setting_field& field : cacla_setting_fields()) {
    std::string values = field.expected;
    // Choices are listed again from their names because the README wants each in code marks, which
    // the plain error wording in expected does not have.
    if (!field.choices.empty()) {
      values.clear();
      for (std::size_t i = 0; i < field.choices.size(); ++i)
        values += (i ? " or `\"" : "`\"") + field.choices[i] + "\"`";
    }
    // For gamma the cells are its name, "a number from 0 to below 1", 0 and the meaning.
    table += "| `" + field.name + "` | " + values + " | " + markdown_value(field.get(defaults)) + " | " + field.meaning +
             " |\n";
  }
  return table;
}
