#pragma once
// Course and server text put into pages the program writes, escaped for
// the place it lands, so it always shows as the text it is and never
// becomes markup or script.
#include <QString>

// Element text, and a value in a double- or single-quoted attribute:
// "&", "<", ">", '"' and "'" become character references.
QString HtmlText(const QString& text);

// The inside of a script string literal ('...' or "..."), in a <script>
// block or in an event attribute: every character other than a letter,
// a digit, a blank or one of "_-.,:" is written as \uXXXX, so no quote,
// backslash, line end, "<" or "&" is left to end the string, the script
// or the attribute.
QString ScriptString(const QString& text);
