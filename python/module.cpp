// The compiled core of the Python module groundlab (groundlab._core): the
// arm's task as an environment, the trained actor of a workspace, the
// yardstick and the records of results.jsonl. The package's Python part
// (python/groundlab/) adds the spaces and what needs no C++.
//
// Bad input raises ValueError (std::invalid_argument), misuse RuntimeError
// (std::runtime_error); both change nothing. Arrays go out as float64 numpy
// arrays over the vectors the library made, without a copy; float64 arrays
// come in without one.
#include "numerics/failure_line.h"
#include "numerics/json_excerpt.h"
#include "numerics/random_source.h"
#include "numerics/regular_file.h"
#include "python/arm_env.h"
#include "python/trained_actor.h"
#include "rl/arm_oracle.h"
#include "rl/cacla_setting_fields.h"

#include <nlohmann/json.hpp>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace py = pybind11;
using json = nlohmann::json;

namespace {

// The vector as a float64 array that owns it.
py::array_t<double> array_of(vector_owner v) {
  // The array's capsule takes over from the vector_owner, which must no longer free the vector.
  gsl_vector* raw = v.release();
  // Given to the array as its base, the capsule keeps the vector alive until the last array or
  // view on it is gone; without a base pybind11 would copy the data.
  py::capsule owner(raw, [](void* p) { gsl_vector_free(static_cast<gsl_vector*>(p)); });
  // numpy counts strides in bytes, gsl in elements: a stride of 1 becomes 8.
  return py::array_t<double>({static_cast<py::ssize_t>(raw->size)},
                             {static_cast<py::ssize_t>(raw->stride * sizeof(double))}, raw->data, owner);
}

// Written as Python writes a tuple: (4,) for one dimension, (2, 3) for two, () for a scalar.
std::string shape_text(const py::array& a) {
  std::string text;
  for (py::ssize_t i = 0; i < a.ndim(); ++i) text += (i ? ", " : "") + std::to_string(a.shape(i));
  return "(" + text + (a.ndim() == 1 ? ",)" : ")");
}

// What an error line quotes of a Python value: its repr, cut as JSON values are.
std::string repr_of(py::handle v) {
  // A repr of exactly json_excerpt_length bytes is kept whole; after a cut, the number quoted is
  // the length of the full repr.
  const std::string r = py::str(py::repr(v));
  return r.size() <= json_excerpt_length
             ? r
             : r.substr(0, json_excerpt_length) + "... (" + std::to_string(r.size()) + " characters)";
}

using float64_array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// n finite numbers as a contiguous float64 array: the array itself when it
// is one, else a converted copy. `what` names them in the error line.
float64_array values_of(py::handle given, std::size_t n, const char* what) {
  float64_array a;
  // The common case first: a float64 vector, taken as it is.
  if (py::isinstance<py::array_t<double, py::array::c_style>>(given)) a = py::reinterpret_borrow<float64_array>(given);
  else a = float64_array::ensure(given);
  // A failed conversion leaves a null array with Python's error already cleared, so !a has to be
  // tested before its dimensions are read.
  if (!a || a.ndim() != 1 || static_cast<std::size_t>(a.shape(0)) != n)
    throw std::invalid_argument(std::string(what) + " must be " + std::to_string(n) + " numbers (shape (" +
                                std::to_string(n) + ",)), got " + (a ? "shape " + shape_text(a) : repr_of(given)));
  // c_style makes the values contiguous, so plain indexing works even when the caller gave every
  // second element of a larger array: that one was converted to a copy above.
  const double* v = a.data();
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i]))
      throw std::invalid_argument(std::string(what) + " must be finite numbers; value " + std::to_string(i) + " is " +
                                  (std::isnan(v[i]) ? "nan"
                                   : v[i] > 0       ? "inf"
                                                    : "-inf"));
  // The returned object holds the reference that keeps data() valid, so callers keep it in a local
  // while they use the pointer.
  return a;
}

// Goes down through arrays and objects by calling itself. Signed and unsigned integers have cases
// of their own, so that values above the signed 64-bit range arrive exactly.
py::object python_of(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return py::none();
    case json::value_t::boolean: return py::bool_(j.get<bool>());
    case json::value_t::number_integer: return py::int_(j.get<std::int64_t>());
    case json::value_t::number_unsigned: return py::int_(j.get<std::uint64_t>());
    case json::value_t::number_float: return py::float_(j.get<double>());
    case json::value_t::string: return py::str(j.get_ref<const std::string&>());
    case json::value_t::array: {
      py::list list;
      for (const json& e : j) list.append(python_of(e));
      return list;
    }
    case json::value_t::object: {
      py::dict dict;
      for (const auto& [key, value] : j.items()) dict[py::str(key)] = python_of(value);
      return dict;
    }
    // Binary and discarded values are what is left here.
    default: return py::none();
  }
}

// A Python value as JSON, as a settings file would give it; false for what
// JSON cannot hold (a NaN, an infinity, an object of another kind).
bool json_of(py::handle v, json& out) {
  if (v.is_none()) {
    out = nullptr;
  } else if (py::isinstance<py::bool_>(v)) {
    // Tested ahead of the integers, because Python's bool is a subclass of int and True would
    // otherwise become 1.
    out = v.cast<bool>();
  } else if (py::isinstance<py::int_>(v) || (!py::isinstance<py::float_>(v) && py::hasattr(v, "__index__"))) {
    // Objects with __index__ that are no Python int, such as numpy's integer scalars, come here
    // too; py::int_ makes an int of them first.
    int overflow = 0;
    const long long i = PyLong_AsLongLongAndOverflow(py::int_(py::reinterpret_borrow<py::object>(v)).ptr(), &overflow);
    // Nonzero for integers outside the signed 64-bit range, which are stored as doubles: 2**63
    // becomes 9223372036854775808.0.
    if (overflow) out = py::int_(py::reinterpret_borrow<py::object>(v)).cast<double>();
    else out = static_cast<std::int64_t>(i);
  } else if (py::isinstance<py::float_>(v)) {
    const double d = v.cast<double>();
    if (!std::isfinite(d)) return false;
    out = d;
  } else if (py::isinstance<py::str>(v)) {
    out = v.cast<std::string>();
  } else if (py::isinstance<py::list>(v) || py::isinstance<py::tuple>(v)) {
    // Set before the loop, so that an empty list or tuple becomes [] and not null.
    out = json::array();
    for (py::handle e : v) {
      json element;
      // One element that does not fit refuses the whole value. out may be partly filled by then,
      // so a caller must not use it after false.
      if (!json_of(e, element)) return false;
      out.push_back(std::move(element));
    }
  } else if (py::isinstance<py::dict>(v)) {
    out = json::object();
    for (auto [key, value] : v.cast<py::dict>()) {
      json element;
      // A key such as 1 is refused, not turned into "1", since JSON names are strings.
      if (!py::isinstance<py::str>(key) || !json_of(value, element)) return false;
      out[key.cast<std::string>()] = std::move(element);
    }
  } else {
    return false;
  }
  return true;
}

// The defaults with the fields of a settings file (a path) or of a dict
// over them; refused in the words of the program's --learner.
cacla_settings settings_of(py::handle learner) {
  cacla_settings settings;
  // None leaves the defaults as they are.
  if (learner.is_none()) return settings;
  std::string error;
  json fields;
  if (py::isinstance<py::dict>(learner)) {
    fields = json::object();
    for (auto [key, item] : learner.cast<py::dict>()) {
      if (!py::isinstance<py::str>(key))
        throw std::invalid_argument("learner settings are named by strings, not " + repr_of(key));
      const std::string name = key.cast<std::string>();
      // Looked up before the value is converted: a misspelt name is reported as such whatever its
      // value, and the field found supplies the expected text for the error below.
      const cacla_setting_field* field = cacla_setting_field_named(name);
      if (!field) throw std::invalid_argument("learner setting " + json_excerpt(name) + ": unknown field");
      json value;
      if (!json_of(item, value))
        throw std::invalid_argument("learner setting " + json_excerpt(name) + ": expected " + field->expected +
                                    ", got " + repr_of(item));
      fields[name] = std::move(value);
    }
    // So far the values need only fit JSON; whether they suit their fields is decided here, with
    // the reason in error.
    if (!cacla_settings_apply(fields, settings, error)) throw std::invalid_argument(error);
    return settings;
  }
  // Any object with __fspath__, such as a pathlib.Path, counts as a path. Other types raise
  // TypeError, unlike bad settings, which raise ValueError.
  if (!py::isinstance<py::str>(learner) && !py::hasattr(learner, "__fspath__"))
    throw py::type_error("learner must be a settings file's path, a dict of settings or None, not " +
                         std::string(py::str(learner.get_type().attr("__name__"))));
  const std::string path = py::str(py::module_::import("os").attr("fspath")(learner));
  if (!cacla_settings_load(path, settings, error)) throw std::invalid_argument(error);
  return settings;
}

py::dict settings_dict(const cacla_settings& settings) {
  // The cast relies on the settings' JSON being an object, which python_of turns into a dict.
  return python_of(cacla_settings_to_json(settings)).cast<py::dict>();
}

// Names match exactly, case included. Callers use the position as an enum's value, so a table must
// list its names in the order of the enumerators.
template <std::size_t n>
int index_named(const std::string& name, const char* const (&names)[n], const char* what) {
  for (std::size_t i = 0; i < n; ++i)
    if (name == names[i]) return static_cast<int>(i);
  std::string known;
  // Three names read "a", "b" or "c"; two read "a" or "b", since the last one is always joined by
  // or.
  for (std::size_t i = 0; i < n; ++i)
    known += std::string(i ? (i + 1 < n ? ", " : " or ") : "") + "\"" + names[i] + "\"";
  throw std::invalid_argument("unknown " + std::string(what) + " " + json_excerpt(name) + " (expected " + known + ")");
}

// Takes any Python object, so that a non-string gets a ValueError quoting it. Only tables of three
// names fit this overload; the one above takes any length.
int index_named(py::handle name, const char* const (&names)[3], const char* what) {
  if (!py::isinstance<py::str>(name))
    throw std::invalid_argument("the " + std::string(what) + " is named by a string, not " + repr_of(name));
  return index_named(name.cast<std::string>(), names, what);
}

arm_command command_named(py::handle action, py::handle location) {
  return command_of(index_named(action, arm_action_names, "action"),
                    index_named(location, arm_location_names, "location"));
}

// Positions are cast to arm_episode_kind and back, so the order has to follow its enumerators.
const char* const episode_names[] = {"training", "replay"};
// In the order of arm_env_view: camera is 0, onlooker 1.
const char* const view_names[] = {"camera", "onlooker"};

// The keys of a step's info and the reasons an episode ends, made once
// (and never destroyed: no Python object may go after the interpreter).
struct info_names {
  py::str touched{"touched"}, target_moved{"target_moved"}, others_moved{"others_moved"},
      hand_to_target{"hand_to_target"}, steps{"steps"}, ended{"ended"};
  // Indexed by arm_env_end: slot 0 (running) holds None, because arm_env_end_name gives a null
  // pointer for it, and slots 1 to 3 hold the names. A new enumerator needs a larger array and a
  // longer loop.
  py::object ends[4];
  info_names() {
    for (int e = 0; e < 4; ++e) {
      const char* name = arm_env_end_name(static_cast<arm_env_end>(e));
      ends[e] = name ? py::object(py::str(name)) : py::object(py::none());
    }
  }
};

// The info of a step: a new dict each step.
py::dict info_of(const arm_env_facts& f) {
  // Made at the first call, when the interpreter is sure to be running; a global object would be
  // built while the library loads.
  static const info_names* names = new info_names;
  py::dict info;
  info[names->touched] = py::bool_(f.touched);
  info[names->target_moved] = py::bool_(f.target_moved);
  info[names->others_moved] = py::bool_(f.others_moved);
  info[names->hand_to_target] = py::float_(f.hand_to_target);
  info[names->steps] = py::int_(f.steps);
  // None while the episode goes on. An end by budget has the value 2 and so gives "budget".
  info[names->ended] = names->ends[static_cast<int>(f.end)];
  return info;
}

// The environment as Python holds it.
class python_env {
 public:
  python_env(py::handle action, py::handle location, py::handle learner, const std::string& episode,
             const std::string& view)
      : view_(static_cast<arm_env_view>(index_named(view, view_names, "view"))) {
    // The view is resolved in the initialiser list, the command and episode kind here, and the
    // settings as an argument below, so bad input throws before arm_env builds its world.
    const arm_command command = command_named(action, location);
    const auto kind = static_cast<arm_episode_kind>(index_named(episode, episode_names, "episode kind"));
    env_ = std::make_unique<arm_env>(settings_of(learner), command, kind);
  }

  py::tuple reset(py::handle options) {
    // Starts from the command of the last reset, so an option left out keeps its value: a location
    // given once holds for later resets until another replaces it.
    arm_command command = env_->command();
    if (!options.is_none()) {
      if (!py::isinstance<py::dict>(options))
        throw std::invalid_argument("options must be a dict, not " +
                                    std::string(py::str(options.get_type().attr("__name__"))));
      const py::dict given = options.cast<py::dict>();
      for (auto [key, value] : given) {
        // A key that is no string is judged by its text: 1 is refused as the unknown option "1".
        const std::string name = py::str(key);
        if (name != "action" && name != "location")
          throw std::invalid_argument("unknown option " + json_excerpt(name) +
                                      " (expected \"action\" or \"location\")");
      }
      // The current names go through the same lookup as given ones, so name_of has to return names
      // that the tables contain.
      const py::object action =
          given.contains("action") ? py::object(given["action"]) : py::str(name_of(command.action));
      const py::object location =
          given.contains("location") ? py::object(given["location"]) : py::str(name_of(command.location));
      // A refused name throws here, before the environment is touched, so the running episode can
      // go on.
      command = command_named(action, location);
    }
    arm_env_facts facts;
    vector_owner seen = env_->reset(command, facts);
    // A reset hands out only the info; the reward and end flags in facts are still at their
    // defaults.
    return py::make_tuple(array_of(std::move(seen)), info_of(facts));
  }

  py::tuple step(py::handle action) {
    // arm_env::step reads four values through the bare pointer and checks neither their number nor
    // that they are finite, so both are settled here. The local keeps the array alive during the
    // call.
    const auto values = values_of(action, 4, "the action");
    arm_env_facts facts;
    vector_owner seen = env_->step(values.data(), facts);
    return py::make_tuple(array_of(std::move(seen)), facts.reward, facts.terminated, facts.truncated, info_of(facts));
  }

  py::array_t<std::uint8_t> render() const {
    // Each call fills a new frame, so arrays given out earlier keep their picture as the world
    // moves on. The unique_ptr frees the frame if render throws; the capsule owns it only after
    // success.
    auto frame = std::make_unique<rgb_frame>();
    env_->render(view_, *frame);
    rgb_frame* raw = frame.release();
    py::capsule owner(raw, [](void* p) { delete static_cast<rgb_frame*>(p); });
    // Without strides the data is taken as tightly packed: rows from the top index, width pixels
    // each, three bytes a pixel.
    return py::array_t<std::uint8_t>({raw->height, raw->width, 3}, raw->pixels.data(), owner);
  }

  // A second close does nothing, since it resets pointers that are already empty.
  void close() { env_->close(); }
  bool closed() const { return env_->closed(); }
  // The settings, command and kind are held apart from the world, so these getters still answer
  // after close.
  int observation_size() const { return env_->settings().state_size(); }
  double action_scale() const { return env_->settings().action_scale; }
  py::dict settings() const { return settings_dict(env_->settings()); }
  std::string action() const { return name_of(env_->command().action); }
  std::string location() const { return name_of(env_->command().location); }
  // Undoes the constructor's cast: the kind's value is the position in the same table.
  std::string episode() const { return episode_names[static_cast<int>(env_->kind())]; }
  std::string view() const { return view_names[static_cast<int>(view_)]; }

 private:
  // Fixed at construction; looking from elsewhere takes another environment.
  arm_env_view view_;
  std::unique_ptr<arm_env> env_;
};

class python_actor {
 public:
  explicit python_actor(const std::string& workspace) : actor_(workspace), workspace_(workspace) {}

  py::array_t<double> call(py::handle observation) {
    // The length comes from the actor's own settings, so an observation from an environment with
    // another state size is refused here.
    const std::size_t n = static_cast<std::size_t>(actor_.settings().state_size());
    const auto values = values_of(observation, n, "the observation");
    // The view borrows the array's memory without a copy; values has to live until act returns.
    gsl_vector_const_view seen = gsl_vector_const_view_array(values.data(), n);
    return array_of(actor_.act(&seen.vector));
  }

  int observation_size() const { return actor_.settings().state_size(); }
  py::dict settings() const { return settings_dict(actor_.settings()); }
  const std::string& workspace() const { return workspace_; }

 private:
  trained_actor actor_;
  std::string workspace_;
};

py::dict arm_oracle(py::handle learner, int episodes, py::handle seed) {
  const cacla_settings settings = settings_of(learner);
  if (episodes < 1 || episodes > 1000)
    throw std::invalid_argument("episodes must be a whole number from 1 to 1000, not " + std::to_string(episodes));
  // Its own draws: unseeded, the sequence a program starts with.
  random_source random;
  // The seed comes as a handle so that None can be told from 0, which is a seed like the others.
  if (!seed.is_none()) {
    // Read wider than 32 bits so that the range test sees the real number: 4294967296 cast
    // straight to 32 bits would pass as seed 0.
    const long long s = seed.cast<long long>();
    if (s < 0 || s > std::numeric_limits<std::uint32_t>::max())
      throw std::invalid_argument("seed must be a whole number from 0 to 4294967295, not " + std::to_string(s));
    random.seed(static_cast<std::uint32_t>(s));
  }
  json figures = arm_oracle_figures(arm_oracle_run(random, settings, episodes));
  // Added here because arm_oracle_figures gets only the run's result, not the count asked for.
  figures["exploring_episodes"] = episodes;
  return python_of(figures).cast<py::dict>();
}

// The records of a results.jsonl, refused as the study's reader refuses
// them: a line that is no JSON object with "experiment" and "figures".
py::list read_results(py::handle where) {
  const std::string path = py::str(py::module_::import("os").attr("fspath")(where));
  std::string text, why;
  if (!regular_file_read(path, text, why)) {
    // Set through Python's C API to raise OSError; a std::runtime_error would reach Python as
    // RuntimeError.
    PyErr_SetString(PyExc_OSError, (path + ": cannot be read (" + why + ")").c_str());
    throw py::error_already_set();
  }
  py::list records;
  std::size_t start = 0;
  // Blank lines are skipped but still counted, so the number in the error is the line's place in
  // the file.
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline. start then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // With exceptions turned off by false, text that is no JSON gives a discarded value, tested
    // below.
    const json r = json::parse(line, nullptr, false);
    // The order of the tests matters: [] on a const object needs the key to exist, so contains
    // goes before it. One bad line refuses the whole file, and the records gathered so far are
    // dropped.
    if (r.is_discarded() || !r.is_object() || !r.contains("experiment") || !r["experiment"].is_string() ||
        !r.contains("figures") || !r["figures"].is_object())
      throw std::invalid_argument(path + ": line " + std::to_string(number) + " is not a run record");
    records.append(python_of(r));
  }
  return records;
}

}  // namespace

// Python looks for an init function named after the extension file, so _core has to match that
// file's name.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled core of groundlab: the arm's task, trained actors, the yardstick, run records.";

  // The handle parameters accept any object and leave refusals to the checks above; episode and
  // view are strings, so another type there is refused by pybind11 with TypeError.
  py::class_<python_env>(m, "ArmEnv")
      .def(py::init<py::handle, py::handle, py::handle, const std::string&, const std::string&>(),
           py::arg("action") = "touch", py::arg("location") = "middle", py::arg("learner") = py::none(),
           py::arg("episode") = "training", py::arg("view") = "camera")
      .def("_reset", &python_env::reset, py::arg("options") = py::none())
      .def("step", &python_env::step, py::arg("action"),
           "One step of the actor's output (4 values); gives (observation, reward, terminated, truncated, info).")
      .def("render", &python_env::render, "The world as the view sees it now: an RGB uint8 array (H, W, 3).")
      .def("close", &python_env::close, "Releases the world; reset, step and render raise RuntimeError after it.")
      .def_property_readonly("closed", &python_env::closed)
      .def_property_readonly("observation_size", &python_env::observation_size)
      .def_property_readonly("action_scale", &python_env::action_scale)
      .def_property_readonly("settings", &python_env::settings)
      .def_property_readonly("action", &python_env::action)
      .def_property_readonly("location", &python_env::location)
      .def_property_readonly("episode", &python_env::episode)
      .def_property_readonly("view", &python_env::view);

  // No constructor is bound, so Python code gets an Actor only from load_actor.
  py::class_<python_actor>(m, "Actor")
      .def("__call__", &python_actor::call, py::arg("observation"),
           "The actor's output (4 values, -1 .. 1) for an observation.")
      .def_property_readonly("observation_size", &python_actor::observation_size)
      .def_property_readonly("settings", &python_actor::settings)
      .def_property_readonly("workspace", &python_actor::workspace)
      .def("__repr__",
           [](const python_actor& a) { return "<groundlab.Actor of " + json_excerpt(a.workspace()) + ">"; });

  // The actor is returned by value and moved into its Python object, so python_actor has to stay
  // movable.
  m.def(
      "load_actor",
      [](py::handle workspace) { return python_actor(py::str(py::module_::import("os").attr("fspath")(workspace))); },
      py::arg("workspace"), "The actor key l trained in the workspace, as a callable observation -> action.");
  // episodes is a C++ int, so pybind11 refuses 2.5 with TypeError before the range check runs.
  m.def("arm_oracle", &arm_oracle, py::arg("learner") = py::none(), py::arg("episodes") = 4,
        py::arg("seed") = py::none(),
        "The yardstick's figures under the learner settings, as groundlab-prepare arm-oracle records them.");
  m.def("read_results", &read_results, py::arg("path"), "The records of a results.jsonl, as dicts.");
}
