/*
 * Starts LbservMain with kLbservPacing and returns its result as the exit code.
 */
#include "dos/lbserv/lbserv_run.h"

int main(int argc, char** argv) {
  return vexil::lbserv::LbservMain(argc, argv, vexil::lbserv::kLbservPacing);
}
