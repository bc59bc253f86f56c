// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two image commands: they hand a memory image, or a text file that describes one, to the
// image library (see snapform_abi.h) and report the outcome as a status-bar text.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vexil {

// The library's file name on this platform: "libSnapform.so" on Linux.
std::string ImageLibraryFileName();

struct ImageCommandResult {
  bool ok = false;
  std::string status;  // the status-bar text
};

// "Convert to RZ20 image": writes FOLDER/BASE-RZ20.EXT beside the image. The library is looked
// for in libraryFolder.
ImageCommandResult ConvertImageFile(const std::string& imagePath,
                                    const std::filesystem::path& libraryFolder);

// The file-location services handed to the library.
struct ImageFileServices {
  std::function<std::optional<std::string>(const std::string& name)> findFile;
  std::function<std::string(const std::string& name)> targetPath;
};

// "Create Headers file for the image".
ImageCommandResult CreateHeadersFile(const std::string& textPath,
                                     const std::filesystem::path& libraryFolder,
                                     const ImageFileServices& services);

}  // namespace vexil
