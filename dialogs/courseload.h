#pragma once
// Loading a course into the main window: the version check, the course
// made current, the progress compared with the server's, then either a
// silent sync (which loads the course again) or the unit tree.
#include <QString>
#include <functional>

// What loading needs from the main window and the server. The window
// road binds the real ones; tests bind fakes.
struct CourseLoadHost {
  std::function<void(bool)> setMainEnabled;
  std::function<void(bool)> disableAllButtonMenus;
  std::function<void()> syncSchedule;      // plan merge (edition "LXR")
  // Sync without asking; true when it ran and loaded the course again.
  std::function<bool()> startSilentSync;
  std::function<bool()> getListTree;
  std::function<int()> treeNodeCount;
  std::function<void()> reopenExercise;    // the open exercise's hints again
  std::function<void()> showCatalogue;     // course catalogue, modal
  std::function<bool(const QString&)> checkCourseVersion;
  std::function<bool()> isProgressSynced;
  std::function<QString(const QString&)> getCourseInfo;  // edition "LXC"
  std::function<void()> showProgress;      // "4001"
  std::function<void()> hideProgress;
};

enum class CourseLoadResult {
  Outdated,     // the server holds a newer course: catalogue shown
  OrgRejected,  // edition "LXC": the organisation does not know the course
  Synced,       // progress differed: a sync ran and loaded the course again
               // (when the sync could not run, the tree is filled instead)
  Tree,         // the unit tree was filled
  NoTree,       // the tree could not be filled (course files missing)
};

// Loads courseId (the selected course when empty: selectedCode).
CourseLoadResult LoadCourse(const QString& courseId, const QString& selectedCode, CourseLoadHost& host);
