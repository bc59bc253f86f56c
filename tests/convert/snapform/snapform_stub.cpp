// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in image library for the tests: ConvertImage copies the image unless its name asks
// for a failure; CreateHeaders writes the text file's first line to the source that targetPath
// places for "HEADERS.B60" and returns the number that the line starts with.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "convert/snapform_abi.h"

extern "C" int ConvertImage(const char* sourceImage, const char* targetFile) {
  std::string source(sourceImage);
  if (source.find("fail") != std::string::npos) return 0;
  std::ifstream in(source, std::ios::binary);
  std::ofstream out(targetFile, std::ios::binary);
  out << in.rdbuf();
  return in && out ? 1 : 0;
}

extern "C" int CreateHeaders(const char* textFile, SnapformFindFile findFile,
                             SnapformTargetPath targetPath, void* context) {
  char found[512];
  if (!findFile(context, textFile, found, sizeof found)) return -1;
  std::ifstream in(found);
  std::string line;
  std::getline(in, line);
  char target[512];
  if (targetPath(context, "HEADERS.B60", target, sizeof target) == 0) return -1;
  std::ofstream(target) << line;
  return std::atoi(line.c_str());
}
