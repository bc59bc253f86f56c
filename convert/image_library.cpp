// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/image_library.h"

#include <dlfcn.h>

#include <cstring>

#include "convert/snapform_abi.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// Loaded for one command and freed afterwards.
class Library {
 public:
  explicit Library(const fs::path& folder) {
    // A missing file leaves handle_ null, just as a failed load does; Find then returns null and
    // the commands report failure.
    fs::path file = folder / ImageLibraryFileName();
    // Only the library in the program's folder: never a search of the system's paths.
    if (fs::is_regular_file(file)) handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~Library() {
    // Function pointers obtained from Find are invalid from here on, so the object has to outlive
    // every call made through them.
    if (handle_) dlclose(handle_);
  }
  // A copy would close the same handle a second time.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  template <typename Fn>
  Fn Find(const char* name) const {
    if (!handle_) return nullptr;
    void* symbol = dlsym(handle_, name);
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof symbol);
    // The bytes are copied because a cast from an object pointer to a function pointer is only
    // conditionally supported in C++.
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
  }

 private:
  void* handle_ = nullptr;
};

// Copies as much as fits, always with a closing zero, and returns the full length without it.
// "PROG.B60" into 5 bytes writes "PROG" and returns 8, so a result of size or more means the text
// was cut. A null buffer or size 0 just asks for the length.
size_t CopyOut(const std::string& s, char* out, size_t size) {
  if (out && size > 0) {
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
  }
  return s.size();
}

extern "C" int FindFileCallback(void* context, const char* name, char* fullName, size_t size) {
  const auto* services = static_cast<const ImageFileServices*>(context);
  // An empty std::function would throw when called, so it is tested along with the pointers.
  if (!services || !name || !services->findFile) return 0;
  try {
    std::optional<std::string> found = services->findFile(name);
    if (!found) return 0;
    CopyOut(*found, fullName, size);
    return 1;
  } catch (...) {
    return 0;  // nothing may unwind into the library
  }
}

extern "C" size_t TargetPathCallback(void* context, const char* name, char* fullName, size_t size) {
  const auto* services = static_cast<const ImageFileServices*>(context);
  if (!services || !name || !services->targetPath) return 0;
  try {
    return CopyOut(services->targetPath(name), fullName, size);
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::string ImageLibraryFileName() {
#if defined(_WIN32)
  return "Snapform.dll";
#elif defined(__APPLE__)
  return "libSnapform.dylib";
#else
  return "libSnapform.so";
#endif
}

ImageCommandResult ConvertImageFile(const std::string& imagePath,
                                    const std::filesystem::path& libraryFolder) {
  const ImageCommandResult failed{false, "Image conversion failed!"};
  Library lib(libraryFolder);
  auto convert = lib.Find<SnapformConvertImage>("ConvertImage");
  if (!convert) return failed;
  fs::path source(imagePath);
  // "dir/ROM.BIN" becomes "dir/ROM-RZ20.BIN"; the status text names the source, not this file.
  fs::path target =
      source.parent_path() / (source.stem().string() + "-RZ20" + source.extension().string());
  if (!convert(source.c_str(), target.c_str())) return failed;
  return {true, source.filename().string() + " successfully converted!"};
}

ImageCommandResult CreateHeadersFile(const std::string& textPath,
                                     const std::filesystem::path& libraryFolder,
                                     const ImageFileServices& services) {
  const ImageCommandResult failed{false, "Creating HEADERS failed!"};
  Library lib(libraryFolder);
  auto create = lib.Find<SnapformCreateHeaders>("CreateHeaders");
  if (!create) return failed;
  // The services object travels through the library as the context pointer. The const_cast only
  // fits the parameter type: both callbacks turn it back into a pointer to const.
  int result = create(textPath.c_str(), &FindFileCallback, &TargetPathCallback,
                      const_cast<ImageFileServices*>(&services));
  if (result < 1) return failed;
  fs::path name = fs::path(textPath).filename();
  // The result also selects the kind of file: 1 stands for .B20, anything higher for .B60. This
  // name is used for the status text alone.
  name.replace_extension(result == 1 ? ".B20" : ".B60");
  return {true, name.string() + " successfully created!"};
}

}  // namespace vexil
