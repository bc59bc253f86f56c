// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/renumber_form.h"

namespace vexil::app {
namespace {

// The dialog with its message box replaced: each text is recorded and answered with Ok at once, so
// no modal box blocks the test. The error list is declared before the form because the form's
// callback writes to it.
struct Form {
  QStringList errors;
  TRenumberForm form{120, 5,
                     [this](const QString& text, BoxKind, QMessageBox::StandardButtons) {
                       errors << text;
                       return QMessageBox::Ok;
                     },
                     nullptr};
  QLineEdit* Start() { return form.findChild<QLineEdit*>("edStart"); }
  QLineEdit* Step() { return form.findChild<QLineEdit*>("edStep"); }
};

TEST(RenumberForm, AnEmptyStartKeepsTheDialogOpenWithTheStartError) {
  Form f;
  f.form.show();
  EXPECT_EQ(f.Start()->text(), "120");
  EXPECT_EQ(f.Step()->text(), "5");
  f.Start()->clear();
  f.form.findChild<QPushButton*>("btOK")->click();
  EXPECT_EQ(f.errors, QStringList{"Please use a positive integer as start-value"});
  EXPECT_TRUE(f.form.isVisible());
  // A result of 0 is also what a rejected dialog returns, so the visibility check above is what
  // proves it is still open.
  EXPECT_EQ(f.form.result(), 0);
  EXPECT_EQ(f.Step()->text(), "5");
  // The form still reports the start it was given, although the field is empty: a refused OK does
  // not change the value.
  EXPECT_EQ(f.form.Start(), 120);
}

TEST(RenumberForm, FieldsAreCheckedStartFirst) {
  struct Case {
    const char* start;
    const char* step;
    const char* error;  // "" when accepted
  };
  // In the row "70000", "x" both fields are wrong but only the start error is expected, so
  // checking stops at the first fault. The last row shows that blanks around a number are
  // accepted.
  const Case cases[] = {
      {"100", "x", "Please use a positive integer as step-value"},
      {"100", "-10", "Please use a positive integer as step-value"},
      {"100", "0", "Please use a positive integer as step-value"},
      {"70000", "x", "Please use a positive integer as start-value"},
      {"0", "10", "Please use a positive integer as start-value"},
      {"1000", " 20 ", ""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh form, so errors and results do not carry over.
    Form f;
    f.form.show();
    f.Start()->setText(c.start);
    f.Step()->setText(c.step);
    f.form.OkClicked();
    if (*c.error) {
      EXPECT_EQ(f.errors, QStringList{c.error}) << c.start << " " << c.step;
      EXPECT_TRUE(f.form.isVisible());
    } else {
      EXPECT_TRUE(f.errors.isEmpty());
      EXPECT_EQ(f.form.result(), QDialog::Accepted);
      EXPECT_EQ(f.form.Start(), 1000);
      EXPECT_EQ(f.form.Step(), 20);
    }
  }
}

TEST(RenumberForm, EnterAnywhereIsOkAndTheStartTakesDigitsOnly) {
  Form f;
  f.form.show();
  f.Start()->clear();
  // The keys arrive one at a time; the letter and the minus sign are refused, which leaves "200".
  QTest::keyClicks(f.Start(), "2a0-0");
  EXPECT_EQ(f.Start()->text(), "200");
  // Return is pressed in the step field, not on the button, and must still accept the dialog with
  // the untouched step of 5.
  QTest::keyClick(f.Step(), Qt::Key_Return);
  EXPECT_EQ(f.form.result(), QDialog::Accepted);
  EXPECT_EQ(f.form.Start(), 200);
  EXPECT_EQ(f.form.Step(), 5);
}

}  // namespace
}  // namespace vexil::app
