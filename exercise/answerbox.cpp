#include "exercise/answerbox.h"

#include "foundation/helpers.h"

#include <Qt>

namespace exercise {
namespace {

bool In(QChar c, const char* set) {
  for (const char* p = set; *p; ++p) {
    if (c.unicode() == static_cast<unsigned char>(*p)) return true;
  }
  return false;
}

// US-layout key code of a printable ASCII character.
int KeyCodeOfChar(QChar ch) {
  const char16_t c = ch.unicode();
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return c;
  switch (c) {
    case '!': return 49;
    case '@': return 50;
    case '#': return 51;
    case '$': return 52;
    case '%': return 53;
    case '^': return 54;
    case '&': return 55;
    case '*': return 56;
    case '(': return 57;
    case ')': return 48;
    case ';': case ':': return 186;
    case '=': case '+': return 187;
    case ',': case '<': return 188;
    case '-': case '_': return 189;
    case '.': case '>': return 190;
    case '/': case '?': return 191;
    case '`': case '~': return 192;
    case '[': case '{': return 219;
    case '\\': case '|': return 220;
    case ']': case '}': return 221;
    case '\'': case '"': return 222;
    default: return -1;
  }
}

// True when the word that ends just before text[dot] (a ".") is an
// abbreviation that a sentence continues after: a title ("Mr. Wang"), an
// initial ("J. K. Rowling") or a time or Latin short form ("7 a.m. every").
// The plain rule refuses every blank after a ".", which would make model
// answers such as "Mr. Wang is our teacher." impossible to type.
bool EndsWithAbbreviation(const QString& text, qsizetype dot) {
  qsizetype start = dot;
  while (start > 0 && (text.at(start - 1).isLetter() || text.at(start - 1) == u'.')) --start;
  const QString word = text.mid(start, dot - start);
  if (word.size() == 1 && word.at(0).isUpper() && word.at(0) != u'I') return true;  // "I." ends a sentence
  static const char* const kShortForms[] = {"mr", "mrs", "ms", "dr", "prof", "st", "mt", "jr", "sr",
                                           "a.m", "p.m", "e.g", "i.e", "etc", "vs"};
  for (const char* f : kShortForms)
    if (word.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

int AnswerKeyCode(int qtKey, const QString& typed) {
  if (typed.size() == 1) {
    const int k = KeyCodeOfChar(typed.at(0));
    if (k >= 0) return k;
  }
  switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: break;
  }
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  // A character key outside the US set (an accented letter, say): no code
  // the box knows; its character still goes through the character rules.
  return 0;
}

KeyDownResult AnswerKeyDown(int keyCode, int shift, bool clipboardGuard, const QString& text, int caret) {
  KeyDownResult r;
  r.clearClipboard = clipboardGuard && (shift == 2 || shift == 4);
  r.keyCode = IsInputKeyCode(keyCode);
  if (caret >= text.size()) {
    switch (r.keyCode) {
      case 32: case 49: case 186: case 188: case 190: case 191:
        r.wordBoundary = true;
        break;
      default:
        break;
    }
  } else {
    r.caretInside = true;
    r.wordBoundary = true;
  }
  if (r.keyCode == 8) r.wordBoundary = true;
  if (r.keyCode == 13) {
    r.keyCode = 0;
    r.enter = true;
  }
  return r;
}

QChar AnswerKeyPress(const QString& text, int caret, QChar ch) {
  if (In(ch, "/<)*_%@#^&(\">")) return QChar();
  if (caret <= 0) return In(ch, " -'?,.!;") ? QChar() : ch;
  const QChar before = text.at(std::min<qsizetype>(caret, text.size()) - 1);
  if (In(before, ".,?!;'- ") && In(ch, " -;'?!,.")) {
    if (before == u',' && ch == u' ') return ch;
    const qsizetype at = std::min<qsizetype>(caret, text.size()) - 1;
    if (before == u'.' && ch == u' ' && EndsWithAbbreviation(text, at)) return ch;
    return QChar();
  }
  return ch;
}

bool KeyTypesText(const QString& typed, int shift) {
  if (typed.isEmpty()) return false;
  // As a line edit decides: a format character (joiners, direction marks)
  // is typed even with Ctrl; otherwise Ctrl alone or with Shift is a
  // shortcut, and any other printable text is typed.
  const QChar c = typed.at(0);
  if (c.category() == QChar::Other_Format) return true;
  if (shift == 2 || shift == 3) return false;
  return c.isPrint() || c.category() == QChar::Other_PrivateUse || c.isHighSurrogate();
}

QString WithoutSyncSeparators(const QString& sentence) {
  static const QString kSeparator = QStringLiteral("<@>");
  QString out = sentence;
  // Removing one may join two halves into another ("<<@>@>").
  while (out.contains(kSeparator)) out.remove(kSeparator);
  return out;
}

QString PasteIntoAnswer(const QString& text, int selStart, int selLength, const QString& pasted, int* caret) {
  selStart = std::clamp(selStart, 0, static_cast<int>(text.size()));
  selLength = std::clamp(selLength, 0, static_cast<int>(text.size()) - selStart);
  QString out = text.left(selStart) + text.mid(selStart + selLength);
  int at = selStart;
  for (QChar ch : pasted) {
    if (ch.unicode() < 32 || ch.unicode() == 127) continue;
    const QChar keep = AnswerKeyPress(out, at, ch);
    if (keep.isNull()) continue;
    out.insert(at, keep);
    ++at;
  }
  if (caret) *caret = at;
  return out;
}

}  // namespace exercise
