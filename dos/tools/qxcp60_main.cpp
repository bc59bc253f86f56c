/*
 * Runs the PASCAL compressor on the arguments after the program name and prints its collected
 * output at the end.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "common/vexil/save_files.h"
#include "dos/tools/qxcp60.h"

int main(int argc, char** argv) {
  vexil::IgnoreFileSizeSignal();
  std::string out;
  int code = vexil::dostools::RunQxcp60(std::vector<std::string>(argv + 1, argv + argc), out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return code;
}
