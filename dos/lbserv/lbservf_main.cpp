// The second build of lbserv: the same program with the shorter pacing.
#include "dos/lbserv/lbserv_run.h"

int main(int argc, char** argv) {
  return vexil::lbserv::LbservMain(argc, argv, vexil::lbserv::kLbservFastPacing);
}
