#pragma once
#include <QString>

// A line-per-event trace for end-to-end tests and support. It writes only
// when the environment variable LEXORIN_TRACE names a file.
void Trace(const QString& event);
bool TraceEnabled();
