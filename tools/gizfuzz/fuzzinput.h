#pragma once
// Shared by the fuzz targets of outside input: the fuzzer's bytes as the
// program receives them (a server reply decoded from Big5, a file on
// disk), and a private work folder for parsers that read files.
#include "foundation/requests.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzzinput {

inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A server reply: Big5 bytes decoded as every reply is.
inline QString Reply(const uint8_t* data, size_t size) { return Bytes2Bstr(Bytes(data, size)); }

// The same bytes read as UTF-8, which reaches other branches of a parser.
inline QString Utf8(const uint8_t* data, size_t size) { return QString::fromUtf8(Bytes(data, size)); }

// A folder of this process for the files a parser reads.
inline QString WorkFolder() {
  static const QString folder = [] {
    const QString f = QDir::tempPath() + QStringLiteral("/lexorin-fuzz-") + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(f);
    return f;
  }();
  return folder;
}

// Writes the bytes to name inside WorkFolder() and returns the path.
inline QString WriteInput(const QString& name, const uint8_t* data, size_t size) {
  const QString path = WorkFolder() + u'/' + name;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(Bytes(data, size));
  return path;
}

}  // namespace fuzzinput
