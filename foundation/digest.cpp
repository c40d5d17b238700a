#include "foundation/digest.h"

#include "platform/big5.h"

#include <QByteArray>
#include <cstdint>
#include <cstring>

namespace {

// ---- MD5 after RFC 1321 --------------------------------------------------

struct Md5State {
  uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
};

inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Per-round shift amounts and the sine table T[i] = floor(2^32 * |sin(i + 1)|).
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void Md5Block(Md5State& st, const unsigned char* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) | (uint32_t(block[i * 4 + 2]) << 16) |
           (uint32_t(block[i * 4 + 3]) << 24);
  uint32_t a = st.a, b = st.b, c = st.c, d = st.d;
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int k;
    if (i < 16) {
      f = (b & c) | (~b & d);
      k = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      k = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      k = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      k = (7 * i) % 16;
    }
    const uint32_t tmp = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + x[k] + kT[i], kShift[i]);
    a = tmp;
  }
  st.a += a;
  st.b += b;
  st.c += c;
  st.d += d;
}

QString Md5Hex(const QByteArray& message) {
  Md5State st;
  // Padding: a 1 bit, zeros up to 56 mod 64 bytes, then the bit length
  // as a 64-bit little-endian number.
  QByteArray data = message;
  const uint64_t bitLen = uint64_t(message.size()) * 8;
  data.append(char(0x80));
  while (data.size() % 64 != 56) data.append(char(0));
  for (int i = 0; i < 8; ++i) data.append(char((bitLen >> (8 * i)) & 0xff));
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
  for (qsizetype off = 0; off < data.size(); off += 64) Md5Block(st, p + off);

  static const char kHex[] = "0123456789abcdef";
  QString out;
  out.reserve(32);
  for (uint32_t w : {st.a, st.b, st.c, st.d})
    for (int i = 0; i < 4; ++i) {
      const unsigned byte = (w >> (8 * i)) & 0xff;
      out += QLatin1Char(kHex[byte >> 4]);
      out += QLatin1Char(kHex[byte & 0xf]);
    }
  return out;
}

// A character that is one byte in the page code page takes part in the
// scrambling; everything else (Big5 double-byte characters, and anything
// outside ASCII) passes unchanged and uses no key position.
inline bool IsSingleByte(QChar c) { return c.unicode() < 0x80; }

}  // namespace

QString MD5(const QString& sText) { return Md5Hex(ToBig5(sText)); }

QString HtmlScramblePrefix() {
  // Exactly 27 characters; the descrambler only skips them.
  return QStringLiteral("<!--lexorin lesson page -->");
}

QString HtmlDecode(const QString& sText) {
  if (sText.size() < kHtmlPrefixLength + 4) return QString();
  QString body = sText.mid(kHtmlPrefixLength);
  int key[4];
  for (int p = 0; p < 4; ++p) key[p] = body.at(body.size() - 1 - p).unicode() - kHtmlKeyOffsets[p];
  body.chop(4);
  int k = 0;
  for (qsizetype i = 0; i < body.size(); ++i) {
    const QChar c = body.at(i);
    if (!IsSingleByte(c)) continue;
    // A malformed key could push a code outside one byte; keep it within
    // the single-byte range so the result stays plain text.
    body[i] = QChar(ushort((key[k] ^ c.unicode()) & 0x7f));
    k = (k + 1) % 4;
  }
  return body;
}

QString HtmlScramble(const QString& body, const std::array<int, 4>& key) {
  for (int v : key)
    if (v < 1 || v > 20) return QString();
  QString out = HtmlScramblePrefix();
  out.reserve(out.size() + body.size() + 4);
  int k = 0;
  for (QChar c : body) {
    if (IsSingleByte(c)) {
      out += QChar(ushort(key[k] ^ c.unicode()));
      k = (k + 1) % 4;
    } else {
      out += c;
    }
  }
  for (int p = 3; p >= 0; --p) out += QChar(ushort(kHtmlKeyOffsets[p] + key[p]));
  return out;
}
