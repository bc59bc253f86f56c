#pragma once
// A port layer that writes every register access of the one it wraps to a file, one line each:
// "W PORT VALUE" or "R PORT VALUE", both hexadecimal in upper case (the port without leading
// zeros, the value as two digits), for example "W 378 10" and "R 379 7F". Each line is flushed.

#include <cstdio>
#include <memory>
#include <string>

#include "link/port_io.h"

namespace vexil {

class TracingPortIo final : public PortIo {
 public:
  // Throws vexil::Error when the file cannot be created.
  TracingPortIo(std::unique_ptr<PortIo> inner, const std::string& path);
  ~TracingPortIo() override;

  PortIo& Inner() { return *inner_; }

  bool Open() override { return inner_->Open(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  void Close() override { inner_->Close(); }
  uint16_t NumPorts() override { return inner_->NumPorts(); }
  void SelectPort(uint16_t n) override { inner_->SelectPort(n); }
  uint16_t SelectedBase() override { return inner_->SelectedBase(); }
  void AddNewLpt(uint16_t base) override { inner_->AddNewLpt(base); }
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;
  std::string Name() const override { return inner_->Name(); }
  std::string Reason() const override { return inner_->Reason(); }
  std::string Warning() const override { return inner_->Warning(); }
  Clock& GetClock() override { return inner_->GetClock(); }
  bool PeerFinished() override { return inner_->PeerFinished(); }
  bool Reaches(uint16_t port) const override { return inner_->Reaches(port); }

 private:
  std::unique_ptr<PortIo> inner_;
  std::FILE* file_ = nullptr;
};

}  // namespace vexil
