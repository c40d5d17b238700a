#pragma once
#include <QString>

// Reads the version stamp that our build embeds in every executable
// ("a.b.c.d"), without running the file. Empty when there is none.
QString ReadFileVersionStamp(const QString& path);
// The running program's own stamp.
QString OwnVersionStamp();
