#pragma once
// The installed-course list: choose a course to load, or go to the
// course catalogue. ReloadClass is the one road by which a course is
// loaded into the main window.
#include "foundation/skin.h"

#include <QStringList>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

class frmClassSelect : public SkinnedForm {
  Q_OBJECT
 public:
  frmClassSelect();

  // Loads pCourseId (the selected row's course when empty) into frmMain
  // and unloads this window when it is loaded.
  static void ReloadClass(QString& pCourseId);
  // Shows the list modally and returns when it is gone.
  static void ShowModal();
  // The course catalogue opens through this when set (it lives in a
  // later window); without it a load that found the course out of date
  // leaves the main window usable for another choice.
  static void SetCatalogueOpener(std::function<void()> open);

  void cmdLoad_Click();
  void cmdDownload_Click();
  // The code of the selected row; empty when none.
  QString SelectedCode() const;

  QLabel* lblCaption = nullptr;
  QLabel* lblMessage = nullptr;
  QListWidget* lstClass = nullptr;
  QStringList lstClassName;  // course code of each row of lstClass
  QPushButton* cmdLoad = nullptr;
  QPushButton* cmdDownload = nullptr;

 protected:
  void SetDefaultValue() override;
};

using frmClassSelectInstance = DefaultInstance<frmClassSelect>;

// Registers course loading, the course list and the account window with
// the start-up and the main window.
void RegisterCourseForms();
