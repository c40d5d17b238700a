#pragma once
#include <QString>
#include <QStringList>

// Child processes, started hidden (no window, no terminal input), tracked by
// process id and polled for their exit while the event loop runs.

constexpr int kStillActive = 259;

// Starts program with args; returns its process id, or -1 on failure.
long long StartHidden(const QString& program, const QStringList& args);
// Exit code of a child started by StartHidden; kStillActive while it runs.
// A child killed by a signal reports 128 + the signal number.
int PollExitCode(long long pid);
// Polls the child's exit while pumping events, at most timeoutMs
// (< 0: no limit). Returns false on time-out, leaving the child running.
bool WaitForExit(long long pid, int timeoutMs, int* exitCode);

// Ends every process of the current user whose image name ends with
// imageSuffix (compared case-insensitively). Returns how many were signalled.
int KillApp(const QString& imageSuffix);
// Ends one process by id; false when it could not be signalled.
bool KillProcess(long long pid);
