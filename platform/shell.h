#pragma once
#include <QString>

// Handing work to the desktop: starting a program detached and opening a
// web address in the desktop browser. Tests install a recording fake.
class IShell {
 public:
  virtual ~IShell() = default;
  // Starts program with a parameter string (split on blanks) in workDir,
  // detached: the caller does not wait.
  virtual bool execute(const QString& program, const QString& params, const QString& workDir) = 0;
  // Opens an http(s) address in the desktop browser.
  virtual bool openUrl(const QString& url) = 0;
};

IShell& Shell();
// Replaces the shell (nullptr restores the real one). Not owned.
void SetShell(IShell* shell);
