#include "foundation/messagefit.h"

#include <QRegularExpression>

bool TextFits(const QString& text, const QFontMetrics& fm, int width, int lines) {
  const int limit = lines * fm.lineSpacing();
  const QRect need =
      fm.boundingRect(QRect(0, 0, width, limit * 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  return need.width() <= width && need.height() <= limit;
}

QString FitPaths(const QString& text, const QFontMetrics& fm, int width, int lines) {
  if (TextFits(text, fm, width, lines)) return text;
  // Not a date such as 2013/5/3: a path stands at a word's start, and it
  // runs to the end of its line (folder names may hold blanks).
  static const QRegularExpression kPath(QStringLiteral("(?:^|(?<=[\\s:\\x{ff1a}]))/[^\\s/][^\\n]*"),
                                        QRegularExpression::MultilineOption);
  qsizetype at = -1, length = 0;
  for (auto it = kPath.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedLength() > length) {
      at = m.capturedStart();
      length = m.capturedLength();
    }
  }
  if (at < 0) return text;
  const QStringList parts = text.mid(at, length).split('/');  // parts[0] is empty
  const auto with = [&](const QString& path) { return QString(text).replace(at, length, path); };
  const QString ellipsis = QStringLiteral("…");
  QString shortest = text.mid(at, length);
  for (qsizetype drop = 1; parts.size() - 2 - drop >= 1; ++drop) {
    shortest = "/" + parts[1] + "/" + ellipsis + "/" + parts.mid(2 + drop).join('/');
    if (TextFits(with(shortest), fm, width, lines)) return with(shortest);
  }
  // Even the first folder and the last name do not fit: one line, cut in
  // its middle.
  return with(fm.elidedText(shortest, Qt::ElideMiddle, width));
}
