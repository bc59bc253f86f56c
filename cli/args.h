// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small parser for the commands' arguments: "--name VALUE", "--name=VALUE", "-o PATH",
// repeatable options, flags and positional arguments.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/vexil/options.h"

namespace vexil::cli {

class Args {
 public:
  // valueOptions take a value ("--model", "-o"); flags take none. Unknown options are errors.
  Args(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
       const std::set<std::string>& flags = {});

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  bool Has(const std::string& name) const { return values_.count(name) > 0; }
  // The last value given, or def.
  std::string Get(const std::string& name, const std::string& def = "") const;
  std::vector<std::string> GetAll(const std::string& name) const;
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
  std::string error_;
};

// Applies "--model" and every "--set Key=Value" to options; false with a reason on a bad value.
bool ApplyProgramOptions(const Args& args, ProgramOptions& options, std::string& error);

}  // namespace vexil::cli
