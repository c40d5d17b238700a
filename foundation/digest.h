#pragma once
#include <QString>
#include <array>

// Text digests and the lesson-page scrambling.

// RFC 1321 digest of sText as 32 lower-case hex digits. Each character is
// taken as one byte of the program's code page (Big5); the routine is
// meant for single-byte text such as account numbers and sentences.
QString MD5(const QString& sText);

// Per-position offsets of the page key: key value n of position p is
// stored as the character with code kHtmlKeyOffsets[p - 1] + n. The
// scrambler and the descrambler must agree on them.
inline constexpr std::array<int, 4> kHtmlKeyOffsets = {0x41, 0x61, 0x30, 0x4B};
// Length of the fixed prefix in front of a scrambled page.
inline constexpr int kHtmlPrefixLength = 27;
// The prefix our scrambler writes (exactly kHtmlPrefixLength characters).
QString HtmlScramblePrefix();

// Descrambles a lesson page: drops the 27-character prefix, takes the key
// from the last four characters (last = position 1), then XORs every
// single-byte character of the body with the key, cycling 1, 2, 3, 4.
// Double-byte (Big5) characters pass unchanged and use no key position.
// A text too short to hold prefix and key gives an empty string.
QString HtmlDecode(const QString& sText);

// The inverse of HtmlDecode: prefix + scrambled body + four key
// characters (position 4 first, position 1 last). Key values must lie in
// 1..20 so that every key character stays a printable single byte; any
// other key gives an empty string.
QString HtmlScramble(const QString& body, const std::array<int, 4>& key);
