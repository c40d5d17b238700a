#pragma once
#include <QString>

// The news check at start-up: asks p_publisher_news.asp and shows a news
// page whose address differs from the one recorded under "publisher".
// Returns the reply; empty on any failure.
QString CheckPublisherNews();
