// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a PDF draws: its deflated streams, inflated, so that tests can look for the colours of a
// printout ("r g b scn" sets a fill colour).

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

namespace vexil::app::test {

inline QByteArray PdfContent(const QByteArray& pdf) {
  QByteArray all;
  for (qsizetype at = 0; (at = pdf.indexOf("/FlateDecode", at)) >= 0;) {
    qsizetype begin = pdf.indexOf("stream", at);
    if (begin < 0) break;
    begin += 6;
    begin += pdf.at(begin) == '\r' ? 2 : 1;
    const qsizetype end = pdf.indexOf("endstream", begin);
    if (end < 0) break;
    // qUncompress wants the inflated size in front, big-endian; an upper bound will do.
    all += qUncompress(QByteArray::fromHex("01000000") + pdf.mid(begin, end - begin));
    at = end;
  }
  return all;
}

// Whether the PDF fills with the colour (components 0, 128 or 255 as Qt writes them).
inline bool PdfFillsWith(const QByteArray& pdf, int r, int g, int b) {
  auto part = [](int v) {
    return v == 0 ? QString("0") : v == 255 ? QString("1") : QString(R"(0\.50\d*)");
  };
  const QRegularExpression fill("\\b" + part(r) + " " + part(g) + " " + part(b) + " scn");
  return QString::fromLatin1(PdfContent(pdf)).contains(fill);
}

}  // namespace vexil::app::test
