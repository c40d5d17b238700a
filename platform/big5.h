#pragma once
#include <QByteArray>
#include <QString>

// Big5 (code page 950) conversion. Characters Big5 cannot hold become "?".
QByteArray ToBig5(const QString& text);
QString FromBig5(const QByteArray& bytes);
// Converts one two-byte Big5 code (lead * 256 + trail) to its character;
// an invalid code gives U+FFFD.
QChar Big5CodeToChar(unsigned code);
