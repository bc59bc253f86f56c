// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the conversion commands print a fault: FILE:ROW:COL: MESSAGE, with COL counted from 1.

#include <ostream>

#include "convert/conversion.h"

namespace vexil::cli {

inline void PrintConversionError(std::ostream& err, const ErrorRec& rec) {
  err << rec.fn << ":" << rec.row << ":" << (rec.col + 1) << ": " << rec.msg << "\n";
}

}  // namespace vexil::cli
