// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/args.h"

namespace vexil::cli {

Args::Args(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
           const std::set<std::string>& flags) {
  bool onlyPositional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is positional, as is anything after "--".
    if (onlyPositional || a.size() < 2 || a[0] != '-') {
      positional_.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyPositional = true;
      continue;
    }
    std::string name = a;
    std::string value;
    bool hasValue = false;
    // Only long options split at "=", and at the first one: "--set=A=B" gives --set and "A=B".
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      hasValue = true;
    }
    if (flags.count(name)) {
      if (hasValue) {
        error_ = name + " takes no value";
        return;
      }
      values_[name].push_back("1");
    } else if (valueOptions.count(name)) {
      if (!hasValue) {
        if (i + 1 >= args.size()) {
          error_ = name + " needs a value";
          return;
        }
        // The next argument is taken whatever it looks like, so a value may begin with a dash.
        value = args[++i];
      }
      values_[name].push_back(value);
    } else {
      error_ = "unknown option " + name;
      return;
    }
  }
}

std::string Args::Get(const std::string& name, const std::string& def) const {
  auto it = values_.find(name);
  // back() needs no check: a key enters values_ only along with a value.
  return it == values_.end() ? def : it->second.back();
}

std::vector<std::string> Args::GetAll(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

bool ApplyProgramOptions(const Args& args, ProgramOptions& options, std::string& error) {
  if (args.Has("--model") && !ParseModel(args.Get("--model"), options.model)) {
    error = "--model takes qx60, rz20 or qx80, not \"" + args.Get("--model") + "\"";
    return false;
  }
  for (const auto& kv : args.GetAll("--set")) {
    auto eq = kv.find('=');
    if (eq == std::string::npos) {
      error = "--set takes Key=Value, not \"" + kv + "\"";
      return false;
    }
    // Settings are applied in order, so those before a bad one stay applied.
    if (!SetOption(options, kv.substr(0, eq), kv.substr(eq + 1), error)) return false;
  }
  return true;
}

}  // namespace vexil::cli
