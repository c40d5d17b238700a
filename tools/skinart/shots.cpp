// lexorin-shots OUTDIR [ID...]: renders the message window in each button
// layout, the progress notice and the splash to PNG files, offscreen, as
// the window shape cuts them (see-through corners stay transparent); each
// id named after OUTDIR as a message, "message_<id>.png", and as a
// notice, "notice_<id>.png".
#include "foundation/frmMessage.h"
#include "foundation/frmSplash.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/uploadqueue.h"
#include "foundation/updatejournal.h"
#include "foundation/workfolders.h"
#include "platform/pump.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QPainter>
#include <cstdio>

namespace {
bool Save(QWidget* w, const QString& path) {
  QImage shot(w->size(), QImage::Format_ARGB32);
  shot.fill(Qt::transparent);
  {
    QPainter p(&shot);
    if (!w->mask().isEmpty()) p.setClipRegion(w->mask());
    w->render(&p, {}, {}, QWidget::DrawChildren);
  }
  const bool ok = shot.save(path, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The offscreen platform reports every mask and opacity it cannot show.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && !msg.startsWith(QLatin1String("This plugin does not support")))
      std::fprintf(stderr, "%s\n", qPrintable(msg));
  });
  if (argc < 2) {
    std::fprintf(stderr, "usage: lexorin-shots OUTDIR [ID...]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(out)) return 1;
  qunsetenv("LEXORIN_AUTOANSWER");
  gsBuildTag = QStringLiteral("beta");
  // The engine line reads the stand-in checker program's version stamp.
  QTemporaryDir engine;
  gsEnginePath = engine.path() + "/";
  QFile::copy(QApplication::applicationDirPath() + "/../tools/synteq2", gsEnginePath + "synteq2.exe");
  // Texts that name a course or a folder get long, realistic ones, so a
  // text that does not fit shows here.
  gsCourseName = QStringLiteral("日常生活英文句型進階練習（第二冊）");
  SetWorkFolderSetAside(QStringLiteral("/home/chen.weiting/.local/share/lexorin/Lexorin.old-20261213-004739"));
  uploadqueue::SetShownQueueFile(
      QStringLiteral("/home/chen.weiting/.local/share/lexorin/uploadqueue.mdb.damaged-20261213-004739.unread"));
  SetUpdateFilesRefused(QStringLiteral("/home/chen.weiting/.local/opt/.Lexorin.journal"));

  bool ok = true;
  struct Shot {
    const char* file;
    const char* id;
    short icon;
    const char* formType;
    const char* caption;
  };
  const Shot boxes[] = {
      {"message_ok.png", "1", 1, "OK", "1"},
      {"message_ok_cancel.png", "40", 2, "OK_CANCEL", "2"},
      {"message_yes_no.png", "4", 2, "YES_NO", "3"},
      {"message_ok_cancel_no.png", "2974", 0, "OK_CANCEL_NO", "1"},
      {"message_no_buttons.png", "51", 0, "", "4"},
  };
  auto shoot = [&](const QString& id, short icon, const QString& formType, const QString& caption,
                   const QString& file) {
    MessageBox(id, icon, formType, caption);
    DoEvents();
    ok &= Save(DefaultInstance<frmMessage>::Peek(), out + "/" + file);
    DefaultInstance<frmMessage>::Unload();
    DoEvents();
  };
  for (const Shot& s : boxes)
    shoot(QString::fromLatin1(s.id), s.icon, QString::fromLatin1(s.formType), QString::fromLatin1(s.caption),
          QString::fromLatin1(s.file));
  for (int i = 2; i < argc; ++i) {
    const QString id = QString::fromLocal8Bit(argv[i]);
    shoot(id, 1, QStringLiteral("OK"), QStringLiteral("0"), "message_" + id + ".png");
    // Notices ("7001", "3006") have their texts in the notices' catalogue.
    ProgressMsgBox(id, 0, QString(), QStringLiteral("0"));
    PumpFor(400);
    ok &= Save(DefaultInstance<frmMessage>::Peek(), out + "/notice_" + id + ".png");
    UnloadMessageBox();
    DoEvents();
  }

  ProgressMsgBox(QStringLiteral("6001"), 0, QString(), QStringLiteral("0"));
  PumpFor(400);  // the shine travels into the bar
  ok &= Save(DefaultInstance<frmMessage>::Peek(), out + "/progress.png");
  UnloadMessageBox();
  DoEvents();

  frmSplash* splash = DefaultInstance<frmSplash>::Get();
  if (splash) ok &= Save(splash, out + "/splash.png");
  return ok ? 0 : 1;
}
