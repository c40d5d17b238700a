#pragma once
// The learner's faulty sentences for one error code: the page that lists
// them (each with its marked parts highlighted and a feedback link) and
// the row a feedback link names. Plain functions; frmErrSentence shows
// the page.
#include <QString>
#include <optional>

namespace errsentence {

// True for an error code of the engine: six digits. A code that comes
// from a page link is used only in this form.
bool IsErrorCode(const QString& code);

// The sentence as HTML: the parts between "*" marks (the engine's marks)
// white bold on red, the rest plain, the marks themselves dropped; a part
// after an unpaired last "*" is highlighted. Each part is HTML-escaped,
// so "<" or "&" typed by the learner shows as text.
QString GetSentenceStyle(const QString& pSentence);

// The whole list page for the code's rows in connUser; an empty table
// when there are none or the code is not an error code. imageFolder
// holds ui/sentence-err.gif and ui/sentence-feed.gif.
QString BuildSentencePage(const QString& connUser, const QString& errcode, const QString& imageFolder);

struct SentenceRow {
  QString errcode;
  QString sentence;
};
// The row of a "cmd:feed:<id>" link (the address with "cmd:feed:"
// removed); nullopt when no row has that id.
std::optional<SentenceRow> ReadSentenceRow(const QString& connUser, const QString& id);

}  // namespace errsentence
