#include "app/info_text.h"

namespace vexil::app {

QStringList InformationText(const QString& programFolder, bool pr510) {
  QStringList t{"Supported Devices:", ""};
  // Device 12 answers only while its option is on.
  if (pr510) t << "  12: PR-510 - substitute";
  t << QStringList{
      "  14: Print to PC-printer",
      "  44: Print to file trace.dmp",
      "  45: Print text to screen",
      "  46: Timer",
      "  70: Input/Output from/to the PC's serial port (COM-Port in the Options menu)",
      " 100: Disk storage of program files or raw data",
      " 101: Disk storage of data files",
      " 230: System clock (read-only)",
      "",
      "Enhancements in comparison to LBSERV:",
      "",
      " INTERNAL, RELATIVE, APPEND and UPDATE modes are supported",
      " File redirection and file extensions are added for easier file access",
      " Internal editor",
      " Internal compressor (QXC60), decompressor and renumber for QX-60/RZ-20 BASIC and "
      "PASCAL",
      " Internal compressor (QXC80) and decompressor for QX-80 files",
      ""};
  const std::pair<const char*, const char*> calls[] = {
      {"ClearScreen and get the focus", "CALL IO(45, 6   )"},
      {"ClearScreen without focus", "CALL IO(45, 7   )"},
      {"Store start time", "CALL IO(45,10   )"},
      {"Get elapsed time", "CALL IO(45,11   )"},
      {"Get ScreenWidth", "CALL IO(45,12, W)"},
      {"Get ScreenHeight", "CALL IO(45,13, H)"},
      {"Command-Shell", "CALL IO(45,21   )"},
  };
  for (const auto& [label, call] : calls) {
    t << QString(" %1: \"%2\"").arg(QString(label), -30).arg(call);
  }
  t << ""
    << "Notes on QX-80:"
    << ""
    << " The files PCL80, PCS80, EFL80 and QFL80 must reside in " + programFolder + " !"
    << " To complete a print job on device 14 simply switch the QX80 off or close Vexil2.";
  return t;
}

}  // namespace vexil::app
