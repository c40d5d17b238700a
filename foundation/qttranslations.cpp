/*
 * Installs Qt's zh_TW catalogues from Qt's translations folder on the running application. Without
 * an application or a loadable catalogue, it installs nothing and returns false.
 */
#include "foundation/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  auto* translator = new QTranslator(app);
  // "qt_zh_TW" names Qt's modules' catalogues (base, multimedia, ...).
  if (!translator->load(QStringLiteral("qt_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
