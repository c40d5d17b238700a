/*
 * Appends each event as a UTF-8 line to the file LEXORIN_TRACE names, reopening it per call;
 * failures drop it.
 */
#include "platform/trace.h"

#include <QFile>

bool TraceEnabled() { return !qEnvironmentVariable("LEXORIN_TRACE").isEmpty(); }

void Trace(const QString& event) {
  const QString path = qEnvironmentVariable("LEXORIN_TRACE");
  if (path.isEmpty()) return;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  f.write(event.toUtf8());
  f.write("\n");
}
