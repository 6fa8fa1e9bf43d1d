#include "numerics/image_library.h"

#include "numerics/image_module.h"
#include "process/child_process.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {
namespace fs = std::filesystem;

// Set by the build: the module's file name and where it was built.
const char* const module_name = GROUNDLAB_IMAGE_MODULE_NAME;
const char* const module_built = GROUNDLAB_IMAGE_MODULE;

// Owns a handle from dlopen.
class module_handle {
 public:
  module_handle() = default;
  ~module_handle() {
    if (handle_) dlclose(handle_);
  }
  module_handle(const module_handle&) = delete;
  module_handle& operator=(const module_handle&) = delete;

  // The window toolkit may leave threads and exit handlers behind, so the
  // libraries stay mapped until the process ends (RTLD_NODELETE) even after
  // the handle is closed.
  bool open(const fs::path& file) {
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return handle_ != nullptr;
  }
  void* get() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

std::string last_dl_error() {
  const char* e = dlerror();
  return e ? e : "unknown error";
}

// The module, loaded once per process, and its functions.
struct loaded_module {
  module_handle handle;
  std::string error;  // one line; empty once every function is found
  decltype(&groundlab_image_encode_png) encode_png = nullptr;
  decltype(&groundlab_image_read_colour) read_colour = nullptr;
  decltype(&groundlab_image_write) write = nullptr;
  decltype(&groundlab_window_show) show = nullptr;
  decltype(&groundlab_window_wait_key) wait_key = nullptr;

  loaded_module() {
    const fs::path file = find();
    if (file.empty()) {
      error = std::string("cannot find the image module \"") + module_name +
              "\" beside the program, in the directory above it or at \"" + module_built + "\"";
      return;
    }
    if (!handle.open(file)) {
      error = "cannot load the image module \"" + file.string() + "\": " + last_dl_error();
      return;
    }
    if (look_up("groundlab_image_encode_png", encode_png, file) &&
        look_up("groundlab_image_read_colour", read_colour, file) &&
        look_up("groundlab_image_write", write, file) && look_up("groundlab_window_show", show, file))
      look_up("groundlab_window_wait_key", wait_key, file);
  }

  // The first of the places to look that holds the module; empty if none.
  static fs::path find() {
    std::vector<fs::path> places;
    const std::string& self = running_program_path();
    if (!self.empty()) {
      const fs::path dir = fs::path(self).parent_path();
      places.push_back(dir / module_name);
      places.push_back(dir.parent_path() / module_name);
    }
    places.push_back(module_built);
    for (const fs::path& place : places) {
      std::error_code ec;
      if (fs::is_regular_file(place, ec)) return place;
    }
    return {};
  }

  template <typename function>
  bool look_up(const char* name, function& found, const fs::path& file) {
    found = reinterpret_cast<function>(dlsym(handle.get(), name));
    if (!found) error = "cannot load the image module \"" + file.string() + "\": " + last_dl_error();
    return found != nullptr;
  }
};

const loaded_module& module() {
  static const loaded_module loaded;
  if (!loaded.error.empty()) throw image_library_error(loaded.error);
  return loaded;
}
}  // namespace

bool image_encode_png(const cv::Mat& image, std::vector<unsigned char>& png) {
  return module().encode_png(&image, &png);
}

cv::Mat image_read_colour(const std::string& path) {
  cv::Mat image;
  module().read_colour(path.c_str(), &image);
  return image;
}

bool image_write(const std::string& path, const cv::Mat& image) { return module().write(path.c_str(), &image); }

void window_show(const char* window, const cv::Mat& image) { module().show(window, &image); }

int window_wait_key(int milliseconds) { return module().wait_key(milliseconds); }
