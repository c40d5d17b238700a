#pragma once
#include <QString>

// The news check at start-up: asks p_publisher_news.asp and shows a news
// page whose address differs from the one recorded under "publisher". An
// address that is not http or https is no address.
// Returns the reply; empty on any failure.
QString CheckPublisherNews();
// The news page a reply names: the reply without its "OK_" markers,
// trimmed, when it began "OK_" and is a web address; otherwise empty.
QString NewsAddressOfReply(const QString& reply);

// The form in which a news address is kept under "publisher" in
// setup.set: trimmed, as every settings value reads back. An address with
// a query ("news.asp?id=5") comes back whole, since the settings file
// keeps "=" in a value (an address stored by an older version with "%3D"
// reads back with "=" too).
QString NewsAddressForSetting(const QString& url);
// Records url as the last news page the learner chose not to see again.
bool RecordNewsAddress(const QString& url);
