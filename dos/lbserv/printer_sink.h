// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where PC printer number n prints: the device file or command named by VEXIL_PRN<n>, else
// /dev/lp<n>. A value starting with "|" is a command that receives the printout on its standard
// input. A printer that cannot be opened or written is "not ready".

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vexil::lbserv {

std::string PrinterTarget(int number);

class PrinterSink {
 public:
  explicit PrinterSink(int number) : number_(number) {}
  ~PrinterSink() { Close(); }
  PrinterSink(const PrinterSink&) = delete;
  PrinterSink& operator=(const PrinterSink&) = delete;

  // The printer status: opens the printer when it is not open yet.
  bool Ready();
  // Prints the bytes; false when the printer stopped taking them.
  bool Write(std::string_view bytes);
  void Close();

 private:
  int number_;
  int fd_ = -1;
  std::FILE* pipe_ = nullptr;
};

}  // namespace vexil::lbserv
