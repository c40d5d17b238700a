#pragma once
// The answer box's key rules, window-free: which keys and characters it
// takes, where a word ends for the hint tracking, and pasted text, which
// goes through the same character rules as typing.
#include <QString>

namespace exercise {

// Key code of a key event in the answer box's terms (the US-layout key
// code: 190 for ".", 188 for ",", 49 for "1" and "!", ...). The typed
// character decides when there is one, so any keyboard layout that types
// "." gives 190; keys without a character go by qtKey.
int AnswerKeyCode(int qtKey, const QString& typed);

struct KeyDownResult {
  int keyCode = 0;              // after IsInputKeyCode; 0 swallows the key
  bool wordBoundary = false;    // gbWordBoundary
  bool caretInside = false;     // the caller asks GetBreakLastHintIndex
  bool enter = false;           // swallow the key and run the local checks
  bool clearClipboard = false;  // Ctrl or Alt with the clipboard guard on
};
// shift: 1 Shift, 2 Ctrl, 4 Alt (summed); caret: characters before it.
KeyDownResult AnswerKeyDown(int keyCode, int shift, bool clipboardGuard, const QString& text, int caret);

// The character to insert for ch typed with the caret at caret, or a null
// QChar when the box refuses it.
QChar AnswerKeyPress(const QString& text, int caret, QChar ch);

// True when a key event carrying typed (with shift: 1 Shift, 2 Ctrl,
// 4 Alt, summed) puts text into the box: any text that is not a Ctrl or
// Ctrl+Shift shortcut. Alt and AltGr (Ctrl+Alt) type characters on many
// keyboard layouts, so such keys go through the character rules too.
bool KeyTypesText(const QString& typed, int shift);

// The sentence as it may be recorded: without the record separator of the
// server's sync reply ("<@>"), which would split the record in two at the
// next sync and lose it. The box never takes "<", "@" or ">", so this only
// acts on text that came some other way.
QString WithoutSyncSeparators(const QString& sentence);

// Text after pasting: the selection is replaced by those characters of
// pasted that the box would take when typed one by one (line breaks and
// other control characters never). caret receives the new caret position.
QString PasteIntoAnswer(const QString& text, int selStart, int selLength, const QString& pasted, int* caret);

}  // namespace exercise
