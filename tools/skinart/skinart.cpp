// skinart OUTDIR: writes every skin picture as OUTDIR/<name>.png.
#include "foundation/skinpaint.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
  // Offscreen only when no platform is already chosen in the environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Anything but exactly one argument is a usage error, ending with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: skinart OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(out)) return 1;
  for (const auto& [name, image] : DrawSkinPictures()) {
    const QString path = out + "/" + name + ".png";
    // The first file that fails to write stops the run with 1; files already written stay.
    if (!image.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
