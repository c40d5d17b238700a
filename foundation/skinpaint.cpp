/*
 * Draws every picture of the skin set in code with QPainter. Each helper paints on a fully
 * transparent 32-bit canvas from Blank. DrawSkinPictures calls each helper and pairs each result
 * with its name. The two window backgrounds, SkinBackground and SplashBackground, then go through
 * KeyOutTransparent. It turns the rounded corners that were clipped away into solid magenta and
 * drops the alpha channel, so the window shape is cut by colour key.
 */
#include "foundation/skinpaint.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {
// The palette shared by the pictures below: kLine is used for borders and the foot's dividing row,
// and kFoot for the foot fill.
const QColor kBlue(0x3b, 0x82, 0xc4);
const QColor kBlueDark(0x2a, 0x63, 0x98);
const QColor kInk(0x24, 0x4a, 0x73);
const QColor kLine(0xc9, 0xd6, 0xe3);
const QColor kFoot(0xf1, 0xf6, 0xfb);
const QColor kOrange(0xe8, 0x8a, 0x2e);
const QColor kGreen(0x3a, 0xa6, 0x6b);

// Every picture starts fully transparent, so anything not painted stays transparent, and in the
// window backgrounds it later turns magenta.
QImage Blank(QSize s) {
  QImage img(s, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

// Window shapes have hard edges: half-covered edge pixels become either
// opaque or pure magenta, so no pink fringe shows round the window.
QImage KeyOutTransparent(QImage img) {
  // Converted first, so each scan line can be read as unpremultiplied QRgb words whatever format
  // came in.
  img = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = line[x];
      // The threshold is half coverage. An edge pixel with alpha 100 becomes magenta. One with
      // alpha 200 keeps its colour at full opacity, because ARGB32 stores colour unpremultiplied.
      line[x] = qAlpha(p) < 128 ? qRgb(0xff, 0x00, 0xff) : qRgb(qRed(p), qGreen(p), qBlue(p));
    }
  }
  // RGB32 drops the alpha channel, so only the magenta colour key is left to mark the window
  // shape.
  return img.convertToFormat(QImage::Format_RGB32);
}

// Sizes are set in pixels, not points, so text keeps to the fixed pixel boxes these pictures draw
// it in.
QFont Font(int px, bool bold = false, const QString& family = QStringLiteral("DejaVu Sans")) {
  QFont f(family);
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

QImage RoundIcon(const QColor& colour, const QString& glyph) {
  QImage img = Blank({48, 48});
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient centre sits up and to the left of the circle's centre (24, 24). This gives a
  // lighter highlight there that fades to the plain colour at radius 30.
  QRadialGradient g(QPointF(18, 16), 30);
  g.setColorAt(0, colour.lighter(125));
  g.setColorAt(1, colour);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(QRectF(3, 3, 42, 42));
  p.setPen(Qt::white);
  p.setFont(Font(28, true));
  p.drawText(QRectF(3, 3, 42, 42), Qt::AlignCenter, glyph);
  return img;
}

QImage WarningIcon() {
  QImage img = Blank({48, 48});
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tri;
  tri.moveTo(24, 4);
  tri.lineTo(45, 42);
  tri.lineTo(3, 42);
  tri.closeSubpath();
  // The round-joined pen of width 4, drawn over the filled triangle, rounds its corners and widens
  // it by 2 pixels on each side.
  p.setPen(QPen(kOrange, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(kOrange);
  p.drawPath(tri);
  p.setPen(Qt::white);
  p.setFont(Font(26, true));
  // The text box starts at y 12, below the apex, so the mark centres in the wider lower part of
  // the triangle.
  p.drawText(QRectF(3, 12, 42, 30), Qt::AlignCenter, QStringLiteral("!"));
  return img;
}

QImage Close(bool lit) {
  QImage img = Blank({22, 22});
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Unlit, the picture is a faint white disc with a white ring. Lit, it is a solid red disc with
  // no ring. The white cross is drawn the same in both.
  p.setPen(lit ? Qt::NoPen : QPen(QColor(255, 255, 255, 200), 1.5));
  p.setBrush(lit ? QColor(0xe0, 0x4f, 0x4f) : QColor(255, 255, 255, 40));
  p.drawEllipse(QRectF(1, 1, 20, 20));
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 14.5));
  p.drawLine(QPointF(14.5, 7.5), QPointF(7.5, 14.5));
  return img;
}

QImage Hand() {
  QImage img = Blank({32, 32});
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath hand;
  hand.addRoundedRect(QRectF(8, 1, 6, 17), 3, 3);    // pointing finger
  hand.addRoundedRect(QRectF(13, 9, 5, 10), 2.5, 2.5);
  hand.addRoundedRect(QRectF(17, 10, 5, 10), 2.5, 2.5);
  hand.addRoundedRect(QRectF(21, 11, 5, 10), 2.5, 2.5);
  hand.addRoundedRect(QRectF(3, 13, 6, 9), 3, 3);    // thumb
  hand.addRoundedRect(QRectF(6, 14, 20, 16), 5, 5);  // palm
  // With winding fill the overlapping finger, thumb and palm boxes all count as inside.
  // simplified() then merges them into one outline, so the stroke draws only the hand's outer edge
  // and not the lines where shapes overlap.
  hand.setFillRule(Qt::WindingFill);
  const QPainterPath outline = hand.simplified();
  p.setPen(QPen(Qt::black, 1.4));
  p.setBrush(Qt::white);
  p.drawPath(outline);
  return img;
}

QImage ProgressTrack() {
  QImage img = Blank({320, 14});
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 14);
  g.setColorAt(0, QColor(0xdc, 0xe6, 0xf0));
  g.setColorAt(1, QColor(0xee, 0xf3, 0xf8));
  p.setPen(QPen(kLine, 1));
  p.setBrush(g);
  // The half-pixel offset puts the 1-pixel border on pixel centres. A radius of 6.5 is half the
  // 13-pixel height, which gives fully round ends.
  p.drawRoundedRect(QRectF(0.5, 0.5, 319, 13), 6.5, 6.5);
  return img;
}

QImage ProgressFlash() {
  QImage img = Blank({72, 14});
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 72, 0);
  // The strip is transparent at both ends and opaque between 0.5 and 0.62, so it is a bright patch
  // with soft fading ends.
  g.setColorAt(0, QColor(0x3b, 0x82, 0xc4, 0));
  g.setColorAt(0.5, QColor(0x4f, 0x9b, 0xe0, 255));
  g.setColorAt(0.62, QColor(0xa9, 0xd4, 0xff, 255));
  g.setColorAt(1, QColor(0x3b, 0x82, 0xc4, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1, 1.5, 70, 11), 5.5, 5.5);
  return img;
}

QImage Button(int state) {
  QImage img = Blank({90, 30});
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0.5, 0.5, 89, 29);
  // State 0 is a white-to-pale face with a blue border. State 1 is kBlue with a slightly lighter
  // top. Any other state uses kBlueDark, where lighter(100) returns the same colour, so the face
  // is flat.
  if (state == 0) {
    QLinearGradient g(0, 0, 0, 30);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(0xe9, 0xf1, 0xf9));
    p.setPen(QPen(kBlue, 1));
    p.setBrush(g);
  } else {
    const QColor c = state == 1 ? kBlue : kBlueDark;
    QLinearGradient g(0, 0, 0, 30);
    g.setColorAt(0, c.lighter(state == 1 ? 112 : 100));
    g.setColorAt(1, c);
    p.setPen(QPen(c.darker(110), 1));
    p.setBrush(g);
  }
  p.drawRoundedRect(r, 7, 7);
  return img;
}

QImage SplashBackground() {
  const QSize size(480, 270);
  QImage img = Blank(size);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 18, 18);
    // Clipping to the rounded card keeps every fill inside it. The four corners stay transparent
    // and later become magenta.
    p.setClipPath(card);
    p.fillRect(img.rect(), Qt::white);
    // The top: a blue field with soft circles and the name.
    QLinearGradient g(0, 0, size.width(), 180);
    g.setColorAt(0, QColor(0x2f, 0x6f, 0xae));
    g.setColorAt(1, QColor(0x4a, 0x9c, 0xd8));
    p.fillRect(QRect(0, 0, size.width(), 180), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QPointF(420, 30), 90, 90);
    p.drawEllipse(QPointF(360, 170), 50, 50);
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawEllipse(QPointF(40, 190), 70, 70);
    // A speech bubble with a pen stroke: writing sentences.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(44, 48, 74, 56), 14, 14);
    QPainterPath tail;
    tail.moveTo(62, 100);
    tail.lineTo(56, 120);
    tail.lineTo(80, 102);
    tail.closeSubpath();
    p.setBrush(Qt::white);
    // Bubble and tail are united into one path, so the white fill has no seam where the tail
    // joins.
    p.drawPath(bubble.united(tail));
    p.setPen(QPen(QColor(0x3b, 0x82, 0xc4), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(58, 66), QPointF(104, 66));
    p.drawLine(QPointF(58, 78), QPointF(96, 78));
    p.setPen(QPen(kOrange, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(58, 90), QPointF(84, 90));
    p.setPen(Qt::white);
    p.setFont(Font(46, true));
    p.drawText(QRectF(140, 42, 320, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lexorin"));
    p.setFont(Font(18, false, QStringLiteral("WenQuanYi Micro Hei")));
    p.setPen(QColor(255, 255, 255, 230));
    p.drawText(QRectF(144, 104, 320, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("英文造句練習"));
    // An accent line between the name and the version area.
    p.fillRect(QRect(0, 180, size.width(), 3), QColor(0xe8, 0x8a, 0x2e, 200));
    // Clipping is switched off for the border so that the stroke along the card's edge is not cut
    // by the card's own clip path.
    p.setClipping(false);
    p.setPen(QPen(kLine, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card.translated(0, 0));
  }
  return KeyOutTransparent(img);
}
}  // namespace

QImage SkinBackground(QSize size, int bandHeight, int footHeight) {
  QImage img = Blank(size);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Inset by half a pixel, so the 1-pixel border drawn last lies on the outermost pixels inside
    // the image.
    card.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 14, 14);
    p.setClipPath(card);
    p.fillRect(img.rect(), Qt::white);
    // With the msg_bg numbers, a bandHeight of 42 fills rows 0 to 41 with the gradient and rows 42
    // to 44 with the orange line. A value of 0 leaves the top white.
    if (bandHeight > 0) {
      QLinearGradient g(0, 0, size.width(), 0);
      g.setColorAt(0, kBlueDark);
      g.setColorAt(1, kBlue);
      p.fillRect(QRect(0, 0, size.width(), bandHeight), g);
      p.fillRect(QRect(0, bandHeight, size.width(), 3), QColor(0xe8, 0x8a, 0x2e, 200));
    }
    if (footHeight > 0) {
      // With height 230 and a footHeight of 62, the foot covers rows 168 to 229, and its first row
      // is drawn in kLine as a divider.
      p.fillRect(QRect(0, size.height() - footHeight, size.width(), footHeight), kFoot);
      p.fillRect(QRect(0, size.height() - footHeight, size.width(), 1), kLine);
    }
    p.setClipping(false);
    p.setPen(QPen(kLine.darker(108), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
  }
  return KeyOutTransparent(img);
}

// Button states 0, 1 and 2 become button_off, button_over and button_click. msg_bg is a 440 by 230
// SkinBackground with a 42-pixel band and a 62-pixel foot.
QList<QPair<QString, QImage>> DrawSkinPictures() {
  return {
      {QStringLiteral("msg_bg"), SkinBackground({440, 230}, 42, 62)},
      {QStringLiteral("splash_bg"), SplashBackground()},
      {QStringLiteral("icon0"), RoundIcon(kBlue, QStringLiteral("i"))},
      {QStringLiteral("icon1"), WarningIcon()},
      {QStringLiteral("icon2"), RoundIcon(kGreen, QStringLiteral("?"))},
      {QStringLiteral("close0"), Close(false)},
      {QStringLiteral("close1"), Close(true)},
      {QStringLiteral("hand"), Hand()},
      {QStringLiteral("progress_track"), ProgressTrack()},
      {QStringLiteral("progress_flash"), ProgressFlash()},
      {QStringLiteral("button_off"), Button(0)},
      {QStringLiteral("button_over"), Button(1)},
      {QStringLiteral("button_click"), Button(2)},
  };
}
