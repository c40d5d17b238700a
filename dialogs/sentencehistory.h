#pragma once
// The learner's sentence history: which sentences of table UserSntn a
// scope shows, and the page that lists them.
#include "platform/db.h"

#include <QString>
#include <QStringList>

// Scope of the list: the whole unit or the open question.
enum HistoryScope { kScopeUnit = 0, kScopeQuestion = 1 };

struct HistoryQuery {
  QString sql;
  SqlParams params;
};
// The statement for a scope and the open node. The unit scope takes the
// sentences whose qcode begins with the first four characters of the
// unit id (of the node key when the open node is not a question); the
// question scope those of the open question.
HistoryQuery SentenceHistoryQuery(int scope, const QString& nowNodeKey, const QString& nowUnitId,
                                  bool rightAreaStyle);

// The sentences in the order the database returns them: trimmed, with
// every "’" shown as "'". A database that cannot be read gives none.
QStringList ReadHistorySentences(const QString& conn, const HistoryQuery& query);

// The page: one row per sentence with the icon at iconUrl, or the red
// line that says why there is none. Sentences are shown as text, never
// as markup.
QString SentenceHistoryPage(int scope, bool rightAreaStyle, const QStringList& sentences, const QString& iconUrl);
