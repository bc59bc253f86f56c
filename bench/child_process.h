// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A benchmark that times a fresh process starts itself again with "--child" and its arguments,
// so that every pass pays a real start: no warm heap, no loaded fonts or plugins.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vexil::bench {

// Runs `self --child ARGS...` and waits for it; a child that fails ends the benchmark, naming
// `who`.
inline void RunSelfAsChild(const std::string& self, const std::vector<std::string>& args,
                           const char* who) {
  std::vector<std::string> all{self, "--child"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s: the child failed\n", who);
    std::exit(1);
  }
}

}  // namespace vexil::bench
