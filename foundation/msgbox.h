#pragma once
#include <QString>

// Every message to the learner goes through one window by message id.
// MessageBox shows a question or notice modeless and returns at once: the
// answer ("OK", "CANCEL", "YES", "NO") lands in gsMsgBoxReturn, which is
// empty while the box is open. ProgressMsgBox shows a wait notice and sets
// gsMsgBoxReturn to "OK" at once; its caller unloads it when done.
void MessageBox(const QString& pMessageId, short pIcon, const QString& pFormType, const QString& pCaptionId);
void ProgressMsgBox(const QString& pMessageId, short pIcon, const QString& pFormType, const QString& pCaptionId);
// Unloads the message window (ends a progress notice).
void UnloadMessageBox();

// MessageBox, then pumps events until the box is answered; returns the
// answer. Every caller that needs the answer waits this way.
QString MessageBoxWait(const QString& pMessageId, short pIcon, const QString& pFormType, const QString& pCaptionId);

// A system-modal warning with one OK button (start-up's own boxes).
void SystemModalWarning(const QString& title, const QString& text);

// Test and automation hook: when the environment variable
// LEXORIN_AUTOANSWER holds "OK", "CANCEL", "YES" or "NO", an open box
// answers itself with that button if it has it, else with its focused
// button.
QString AutoAnswer();
