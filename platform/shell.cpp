/*
 * Hands programs and web addresses to the desktop through Qt; Shell() returns the installed
 * override while one is set, otherwise one function-local DesktopShell.
 */
#include "platform/shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace {
class DesktopShell : public IShell {
 public:
  bool execute(const QString& program, const QString& params, const QString& workDir) override {
    // Every blank splits, even inside quotes, and runs of blanks give no empty arguments.
    QStringList args = params.split(' ', Qt::SkipEmptyParts);
    return QProcess::startDetached(program, args, workDir);
  }
  bool openUrl(const QString& url) override {
    QUrl u(url);
    // Only web addresses go to the desktop; nothing else leaves the program.
    if (u.scheme() != "http" && u.scheme() != "https") return false;
    return QDesktopServices::openUrl(u);
  }
};
IShell* g_override = nullptr;
}  // namespace

IShell& Shell() {
  static DesktopShell real;
  return g_override ? *g_override : real;
}

void SetShell(IShell* shell) { g_override = shell; }
