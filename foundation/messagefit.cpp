#include "foundation/messagefit.h"

#include <QRegularExpression>

bool TextFits(const QString& text, const QFontMetrics& fm, int width, int lines) {
  const int limit = lines * fm.lineSpacing();
  const QRect need =
      fm.boundingRect(QRect(0, 0, width, limit * 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  return need.width() <= width && need.height() <= limit;
}

namespace {

// The path with a break chance (an invisible zero-width space) after each
// "/", "." and "-": a label wraps a name like
// "uploadqueue.mdb.damaged-20261213-082253.unread" nowhere else, and one
// wider than a line would otherwise have to be cut.
QString Breakable(const QString& path) {
  QString out;
  for (const QChar c : path) {
    out += c;
    if (c == u'/' || c == u'.' || c == u'-') out += QChar(0x200B);
  }
  return out;
}

}  // namespace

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
  const QString path = text.mid(at, length);
  const QStringList parts = path.split('/');  // parts[0] is empty
  const auto with = [&](const QString& shown) { return QString(text).replace(at, length, shown); };
  const QString ellipsis = QStringLiteral("…");
  // The whole path, then with the folders after the first left out from
  // the front; first as written, then (names too wide for a line) with
  // break chances.
  QStringList candidates;
  for (qsizetype drop = 1; parts.size() - 2 - drop >= 1; ++drop)
    candidates << "/" + parts[1] + "/" + ellipsis + "/" + parts.mid(2 + drop).join('/');
  for (const QString& shown : candidates)
    if (TextFits(with(shown), fm, width, lines)) return with(shown);
  for (const QString& shown : QStringList{path} + candidates)
    if (TextFits(with(Breakable(shown)), fm, width, lines)) return with(Breakable(shown));
  // Even the first folder and the last name do not fit: one line, cut in
  // its middle.
  return with(fm.elidedText(candidates.isEmpty() ? path : candidates.last(), Qt::ElideMiddle, width));
}
