#pragma once
// The course search window: finds the next exercise, up or down the unit
// tree from the selected node, whose question text or any of the course's
// answers contains the search text, and opens it. Stays open for the
// next search until closed.
#include "foundation/skin.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class frmSearch : public SkinnedForm {
  Q_OBJECT
 public:
  frmSearch();
  void Form_Load() override;

  void cmdSearch_Click();
  void cmdClear_Click();
  void cmdCancel_Click();
  void lblDirect_Click(int Index);
  void tmrProgressFlash_Timer();
  void imgClose_Click() override;

  QLabel* lblCaption = nullptr;
  QLineEdit* txtSearch = nullptr;
  QPushButton* cmdSearch = nullptr;
  QPushButton* cmdClear = nullptr;
  QPushButton* cmdCancel = nullptr;
  QWidget* picOption = nullptr;
  std::array<QRadioButton*, 2> optDirect{};  // 0 up, 1 down
  std::array<QLabel*, 2> lblDirect{};
  std::array<QLabel*, 2> lblS{};
  QLabel* lblMessage = nullptr;
  QLabel* picProgress = nullptr;
  QLabel* imgProgressFlash = nullptr;
  QTimer* tmrProgressFlash = nullptr;

 protected:
  void SetDefaultValue() override;
  void Form_Unload() override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Escape cancels, as the cancel button does.
  void EscapeKey() override { cmdCancel_Click(); }

 private:
  void SetInputsEnabled(bool on);
};

using frmSearchInstance = DefaultInstance<frmSearch>;
