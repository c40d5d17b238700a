/*
 * Converts between text and Big5 bytes with the first of the listed codecs the platform knows,
 * looked up once. Without such a codec it falls back to Latin-1.
 */
#include "platform/big5.h"

#include <QTextCodec>

namespace {
QTextCodec* Codec() {
  static QTextCodec* codec = [] {
    for (const char* name : {"windows-950", "Big5", "big5"}) {
      if (QTextCodec* c = QTextCodec::codecForName(name)) return c;
    }
    return static_cast<QTextCodec*>(nullptr);
  }();
  return codec;
}
}  // namespace

QByteArray ToBig5(const QString& text) {
  if (QTextCodec* c = Codec()) return c->fromUnicode(text);
  return text.toLatin1();
}

QString FromBig5(const QByteArray& bytes) {
  if (QTextCodec* c = Codec()) return c->toUnicode(bytes);
  return QString::fromLatin1(bytes);
}

QChar Big5CodeToChar(unsigned code) {
  QByteArray two;
  two.append(static_cast<char>((code >> 8) & 0xFF));
  two.append(static_cast<char>(code & 0xFF));
  QString s = FromBig5(two);
  // Under the Latin-1 fallback two bytes become two characters, so every code gives U+FFFD.
  if (s.size() != 1) return QChar(0xFFFD);
  return s.at(0);
}
