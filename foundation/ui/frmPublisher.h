#pragma once
// The news pop-up: the publisher's news page in a browser pane, shown at
// start when the server names a page the learner has not put away.
#include "foundation/skin.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>

class BrowserPane;

class frmPublisher : public SkinnedForm {
  Q_OBJECT
 public:
  frmPublisher();

  BrowserPane* webMain = nullptr;
  QPushButton* cmdOK = nullptr;
  QCheckBox* chkNoShow = nullptr;
  QLabel* lblNoshow = nullptr;

  // The address now shown in the pane (after redirects and followed links);
  // the address asked for while the pane has not shown anything yet.
  QString LocationURL() const;
  void Navigate(const QString& url);

  void cmdOK_Click();
  void lblNoshow_Click();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The window's only way out is its OK button; Escape takes it too.
  void EscapeKey() override { cmdOK_Click(); }

 private:
  QString requested_;
};

using frmPublisherInstance = DefaultInstance<frmPublisher>;

// Shows url in the news window modally; returns when the learner closed it.
// With LEXORIN_AUTOANSWER set the window answers itself with OK.
void ShowPublisherNews(const QString& url);
// Makes the foundation's news check open this window.
void RegisterNewsForm();
