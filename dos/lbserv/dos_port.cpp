#include "dos/lbserv/dos_port.h"

namespace vexil::lbserv {

std::unique_ptr<DosPort> DosPort::Open(std::string& error) {
  error = "no port backend";
  return nullptr;
}

}  // namespace vexil::lbserv
