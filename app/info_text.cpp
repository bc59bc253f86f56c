// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/info_text.h"

namespace vexil::app {

QStringList InformationText(const QString& serverFolder, const std::vector<DeviceEntry>& devices) {
  QStringList t{"Supported Devices:", ""};
  for (const DeviceEntry& d : devices) {
    const QString code = QString("%1:").arg(d.code, 4);
    t << (d.title.empty() ? code : code + " " + QString::fromStdString(d.title));
  }
  t << QStringList{
      "",
      "Enhancements in comparison to the DOS server lbserv:",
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
    << " The files PCL80, PCS80, EFL80 and QFL80 must reside in " + serverFolder + " !"
    << " To complete a print job on device 14 simply switch the QX80 off or close Vexil2.";
  return t;
}

}  // namespace vexil::app
