#include "exercise/sentencetext.h"

QString TrimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s.at(b) == u' ') ++b;
  while (e > b && s.at(e - 1) == u' ') --e;
  return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

namespace {

// Length a run of `len` separators ends with after one left-to-right,
// non-overlapping replace of every n separators by one, for each n in
// turn. Runs are independent of each other, so collapsing run by run in
// one scan gives the same text as the chain of whole-text replaces.
qsizetype CollapsedRun(qsizetype len, int from, int to, int step) {
  // Going down, a run no longer than the first length becomes one blank
  // at its own length.
  if (step < 0 && len >= 1 && len <= from) return 1;
  for (int n = from; n != to + step; n += step) {
    if (len >= n) len = len / n + len % n;
  }
  return len;
}

bool IsSplitMark(QChar c) {
  const char16_t u = c.unicode();
  return u == '.' || u == ',' || u == '?' || u == ';' || u == '!';
}

}  // namespace

QString SplitSentence(const QString& pSentence, const QString& pChar) {
  const QString s = TrimBlanks(pSentence);
  // Marks get a blank before them; then blank runs collapse. Doing both
  // in one scan: a mark adds one blank to the run that precedes it. A run
  // never comes out longer than it went in, so the text grows by at most
  // one separator per mark.
  if (pChar.size() == 1) {
    // The common case, written straight into a buffer (it runs for every
    // sentence of a set).
    const QChar sep = pChar.at(0);
    QString out(s.size() * 2 + 1, Qt::Uninitialized);
    QChar* const begin = out.data();
    QChar* o = begin;
    qsizetype run = 0;
    for (QChar c : s) {
      if (c == u' ') {
        ++run;
        continue;
      }
      if (IsSplitMark(c)) ++run;
      if (run > 0) {
        for (qsizetype n = CollapsedRun(run, 50, 2, -1); n > 0; --n) *o++ = sep;
        run = 0;
      }
      *o++ = c;
    }
    if (run > 0)
      for (qsizetype n = CollapsedRun(run, 50, 2, -1); n > 0; --n) *o++ = sep;
    if (o != begin && *(o - 1) == sep) --o;
    out.truncate(o - begin);
    return out;
  }
  QString out;
  out.reserve(s.size() + 8);
  qsizetype run = 0;
  auto flush = [&] {
    if (run == 0) return;
    const qsizetype n = CollapsedRun(run, 50, 2, -1);
    for (qsizetype i = 0; i < n; ++i) out += pChar;
    run = 0;
  };
  for (QChar c : s) {
    if (c == u' ') {
      ++run;
      continue;
    }
    if (IsSplitMark(c)) ++run;
    flush();
    out += c;
  }
  flush();
  if (!pChar.isEmpty() && out.endsWith(pChar)) out.chop(pChar.size());
  return out;
}

QStringList SentenceWords(const QString& s) {
  const QString f = SplitSentence(s, QStringLiteral("|"));
  if (f.isEmpty()) return {};
  QStringList words = f.split(u'|');
  for (QString& w : words) w = TrimBlanks(w);
  return words;
}

QString TokenizeSentence(const QString& s) {
  QString t = TrimBlanks(s);
  t.replace(u' ', u'@');
  t.replace(QStringLiteral(","), QStringLiteral("@,@"));
  t.replace(QStringLiteral("."), QStringLiteral("@.@"));
  t.replace(QStringLiteral(";"), QStringLiteral("@;@"));
  t.replace(QStringLiteral("?"), QStringLiteral("@?@"));
  t.replace(QStringLiteral("!"), QStringLiteral("@!@"));
  QString out;
  out.reserve(t.size());
  qsizetype run = 0;
  auto flush = [&] {
    const qsizetype n = CollapsedRun(run, 2, 10, 1);
    for (qsizetype i = 0; i < n; ++i) out += u'@';
    run = 0;
  };
  for (QChar c : t) {
    if (c == u'@') {
      ++run;
    } else {
      flush();
      out += c;
    }
  }
  flush();
  return out;
}

int FindWordPosition(int start, const QString& s, const QString& word) {
  if (start < 1) start = 1;
  if (start > s.size()) return 0;
  const QString sub = TrimBlanks(s.mid(start - 1));
  if (sub.isEmpty()) return 0;
  int p = start;
  for (const QString& piece : sub.split(u'@')) {
    if (piece.isEmpty()) {
      p += 1;
    } else if (piece == word) {
      return p;
    } else {
      p += static_cast<int>(piece.size()) + 1;
    }
  }
  return 0;
}
