// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The download's progress window: a message, a progress bar and the abort button.

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vexil::app {

class TProgressForm : public QDialog {
  Q_OBJECT
 public:
  explicit TProgressForm(QWidget* owner);

  void SetPosition(qint64 n);
  void SetMax(qint64 n);  // minimum 0, maximum n
  qint64 GetMax() const { return max_; }
  void SetDownloadText(const QString& s);
  void SetAbortText(const QString& s);
  bool Aborted() const { return aborted_; }
  QString DownloadText() const;

  std::function<void()> OnAbort;
  std::function<void()> OnClose;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QLabel* lbMessage;
  QProgressBar* progressBar;
  QPushButton* btAbort;
  qint64 max_ = 0;
  qint64 position_ = 0;
  bool aborted_ = false;
  void Show(qint64 n);
};

}  // namespace vexil::app
