// basicart OUTDIR: draws the pictures of the page set "basic" — the
// progress bar pieces (LN_*.bmp) and the pictures of the error pages
// (ui/*.gif) — into OUTDIR (data/basic). Qt writes no GIF, so a small
// encoder is here: one palette, transparency, optional animation, LZW
// codes kept at 9 bits by clearing the table often.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QFile>
#include <cstdio>
#include <vector>

namespace {

// Palette slot 0 is the colour each frame's control block names as transparent. IndexOf returns it
// for see-through pixels.
constexpr int kTransparent = 0;

// Index 0 is transparent; 1..216 a 6x6x6 colour cube.
std::vector<QRgb> Palette() {
  // 256 entries match the size field 0xF7 in the header (2 to the power 7+1). Slot 0 is a
  // placeholder that is never shown, and slots 217 to 255 stay black and unused.
  std::vector<QRgb> p(256, qRgb(0, 0, 0));
  p[0] = qRgb(255, 0, 255);
  int i = 1;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p[i++] = qRgb(r * 51, g * 51, b * 51);
  return p;
}

// A pixel with alpha under 128 becomes transparent. Otherwise each channel is rounded to one of
// six levels by (v+25)/51. For example, 200 gives 225/51 = 4, so the level is 204. White maps to
// 1+5*36+5*6+5 = 216, the last cube entry.
int IndexOf(QRgb c) {
  if (qAlpha(c) < 128) return kTransparent;
  auto q = [](int v) { return (v + 25) / 51; };
  return 1 + q(qRed(c)) * 36 + q(qGreen(c)) * 6 + q(qBlue(c));
}

// Packs codes starting at the lowest bit, the order GIF's LZW data uses. The accumulator holds at
// most 7 leftover bits plus one 9-bit code, so it never overflows.
class BitWriter {
 public:
  void put(int code, int bits) {
    acc_ |= static_cast<unsigned>(code) << n_;
    n_ += bits;
    while (n_ >= 8) {
      bytes.push_back(static_cast<char>(acc_ & 0xFF));
      acc_ >>= 8;
      n_ -= 8;
    }
  }
  // Writes out the last partial byte with its unused high bits left at zero, then resets for
  // reuse.
  void flush() {
    if (n_ > 0) bytes.push_back(static_cast<char>(acc_ & 0xFF));
    acc_ = 0;
    n_ = 0;
  }
  QByteArray bytes;

 private:
  unsigned acc_ = 0;
  int n_ = 0;
};

// Writes GIF's 16-bit fields in little-endian order.
void Le16(QByteArray& out, int v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Every frame is written at the first frame's size. The delay is in hundredths of a second and is
// written only when there is more than one frame.
bool WriteGif(const QString& path, const QList<QImage>& frames, int delayCs) {
  const int w = frames.first().width(), h = frames.first().height();
  QByteArray out("GIF89a");
  Le16(out, w);
  Le16(out, h);
  // The header flags a global colour table with 8-bit colour resolution and 256 entries.
  out.append(static_cast<char>(0xF7));
  out.append('\0');
  out.append('\0');
  for (QRgb c : Palette()) {
    out.append(static_cast<char>(qRed(c)));
    out.append(static_cast<char>(qGreen(c)));
    out.append(static_cast<char>(qBlue(c)));
  }
  // The NETSCAPE2.0 extension with a loop count of 0 makes an animation repeat without end. Single
  // pictures leave it out.
  if (frames.size() > 1) out.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
  for (const QImage& frame : frames) {
    const QImage img = frame.convertToFormat(QImage::Format_ARGB32);
    out.append(QByteArray("\x21\xF9\x04", 3));
    // Disposal 2 clears each frame before the next is drawn, and bit 0 turns on the transparent
    // index that follows.
    out.append(static_cast<char>((2 << 2) | 1));  // restore to background, transparency on
    Le16(out, frames.size() > 1 ? delayCs : 0);
    out.append(static_cast<char>(kTransparent));
    out.append('\0');
    out.append(',');
    Le16(out, 0);
    Le16(out, 0);
    Le16(out, w);
    Le16(out, h);
    out.append('\0');
    // A minimum code size of 8 puts the clear code at 256 and the end code at 257, with 258 as the
    // first free table entry.
    out.append(static_cast<char>(8));
    BitWriter bits;
    bits.put(256, 9);
    int sinceClear = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Every pixel is sent as a plain 9-bit literal. A decoder still adds one table entry per
        // code after a clear, so clearing every 250 codes keeps the next free entry at about 507.
        // That stays below 512, where the code width would grow to 10 bits.
        if (sinceClear == 250) {
          bits.put(256, 9);
          sinceClear = 0;
        }
        bits.put(IndexOf(img.pixel(x, y)), 9);
        ++sinceClear;
      }
    bits.put(257, 9);
    bits.flush();
    // The image data goes out as sub-blocks of at most 255 bytes, each preceded by its length. A
    // zero-length block ends the frame.
    for (qsizetype i = 0; i < bits.bytes.size(); i += 255) {
      const QByteArray block = bits.bytes.mid(i, 255);
      out.append(static_cast<char>(block.size()));
      out.append(block);
    }
    out.append('\0');
  }
  out.append(';');
  QFile f(path);
  // Succeeds only when the whole buffer is written. A short write counts as failure.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(out) == out.size();
}

QImage Blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

// A bar piece: a vertical gradient, lighter at the top.
QImage BarPiece(int w, QColor top, QColor bottom) {
  // The bar is 20 pixels high, with dark lines on its top and bottom rows.
  QImage img(w, 20, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 20);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(img.rect(), g);
  p.setPen(QColor(0x60, 0x60, 0x60));
  p.drawLine(0, 0, w, 0);
  p.drawLine(0, 19, w, 19);
  return img;
}

QImage BarCap(bool left) {
  QImage img = BarPiece(4, QColor(0xF4, 0xF4, 0xF4), QColor(0xC8, 0xC8, 0xC8));
  QPainter p(&img);
  p.setPen(QColor(0x60, 0x60, 0x60));
  // The cap is 4 pixels wide. Its closing edge is column 0 on the left cap and column 3 on the
  // right cap.
  const int x = left ? 0 : 3;
  p.drawLine(x, 0, x, 19);
  return img;
}

QImage Folder(bool open) {
  QImage img = Blank(20, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(0x99, 0x66, 0x00));
  p.setBrush(QColor(0xFF, 0xCC, 0x33));
  p.drawRect(1, 2, 7, 3);
  p.drawRect(1, 4, 16, 10);
  if (open) {
    p.setBrush(QColor(0xFF, 0xFF, 0x99));
    QPolygon front({QPoint(4, 7), QPoint(19, 7), QPoint(16, 14), QPoint(1, 14)});
    p.drawPolygon(front);
  }
  return img;
}

QImage Dot(QColor fill, QColor ring) {
  QImage img = Blank(12, 12);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(ring);
  p.setBrush(fill);
  p.drawEllipse(1, 1, 9, 9);
  p.setPen(Qt::white);
  p.drawLine(5, 3, 5, 6);
  p.drawPoint(5, 8);
  return img;
}

QImage CrossMark() {
  QImage img = Blank(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(0xCC, 0x00, 0x00), 2));
  p.drawLine(4, 4, 11, 11);
  p.drawLine(11, 4, 4, 11);
  return img;
}

QImage Bubble() {
  QImage img = Blank(18, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(0x00, 0x66, 0x99));
  p.setBrush(QColor(0xCC, 0xEE, 0xFF));
  p.drawRect(1, 1, 15, 9);
  p.drawPolygon(QPolygon({QPoint(4, 10), QPoint(8, 10), QPoint(4, 14)}));
  p.setPen(QColor(0x00, 0x66, 0x99));
  p.drawLine(4, 4, 13, 4);
  p.drawLine(4, 7, 10, 7);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults to the offscreen platform so the pictures can be drawn without a display, unless the
  // caller chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: basicart OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out + "/ui");
  bool ok = true;
  auto bmp = [&](const char* name, const QImage& img) {
    // BMPs are saved without alpha, in 24-bit RGB.
    const bool done = img.convertToFormat(QImage::Format_RGB888).save(out + "/" + name, "BMP");
    std::printf("%s %s\n", done ? "wrote" : "FAILED", name);
    ok = ok && done;
  };
  auto gif = [&](const char* name, const QList<QImage>& frames, int delayCs = 0) {
    const bool done = WriteGif(out + "/ui/" + name, frames, delayCs);
    std::printf("%s ui/%s\n", done ? "wrote" : "FAILED", name);
    ok = ok && done;
  };
  bmp("LN_Left.bmp", BarCap(true));
  bmp("LN_RIGHT.bmp", BarCap(false));
  bmp("LN_1.bmp", BarPiece(1, QColor(0x9C, 0xE0, 0x7A), QColor(0x3E, 0x9A, 0x2A)));
  bmp("LN_2.bmp", BarPiece(1, QColor(0xFF, 0xB0, 0x8A), QColor(0xD2, 0x3C, 0x1E)));
  bmp("LN_0.bmp", BarPiece(1, QColor(0xF4, 0xF4, 0xF4), QColor(0xC8, 0xC8, 0xC8)));
  {
    QImage cut = BarPiece(2, QColor(0x70, 0x70, 0x70), QColor(0x40, 0x40, 0x40));
    bmp("LN_CUT.bmp", cut);
  }
  gif("folder-off.gif", {Folder(false)});
  gif("folder-on.gif", {Folder(true)});
  gif("flash-err.gif", {Dot(QColor(0xFF, 0x33, 0x00), QColor(0xFF, 0xCC, 0x00)), Dot(QColor(0x99, 0x00, 0x00), QColor(0x99, 0x66, 0x00))},
      50);
  gif("sentence-err.gif", {CrossMark()});
  gif("sentence-feed.gif", {Bubble()});
  // Returns 1 if any picture failed to write. Each one is still attempted and reported.
  return ok ? 0 : 1;
}
