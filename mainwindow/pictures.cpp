/*
 * Paints the main window's pictures at run time, with no image files: the strip, button faces,
 * toolbar and menu icons, info tabs, tree images, area title bars and the splitter grip. Each
 * function builds a transparent pixmap with Blank, draws on it with QPainter and returns it. The
 * toolbar and menu icons share DrawGlyph, which draws one of several line glyphs on a 24-unit grid
 * scaled to the target box. Colours come from the small colour functions at the top, which are
 * also shared with style sheets.
 */
#include "mainwindow/pictures.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace mainpics {

// Each colour function builds a new QColor from fixed components on every call.
QColor StripTop() { return QColor(0x1f, 0x4e, 0x7d); }
QColor StripBottom() { return QColor(0x2f, 0x72, 0xb4); }
QColor Accent() { return QColor(150, 195, 26); }
QColor PaneBackground() { return QColor(0xf1, 0xf6, 0xfb); }
QColor PaneBorder() { return QColor(0xc9, 0xd6, 0xe3); }
QColor TextDark() { return QColor(0x24, 0x4a, 0x73); }
QColor Orange() { return QColor(0xe8, 0x8a, 0x2e); }

namespace {

// Sizes are clamped to at least 1, so a zero or negative size still gives a valid pixmap. It
// starts transparent, so only what is painted shows.
QPixmap Blank(int w, int h) {
  QPixmap pm(qMax(1, w), qMax(1, h));
  pm.fill(Qt::transparent);
  return pm;
}

// Maps the toolbar states to colours: 1 is a darker accent, 2 a light tint, 3 grey, and any other
// value the plain accent.
QColor IconColour(int state) {
  switch (state) {
    case 1: return Accent().darker(130);
    case 2: return QColor(0xe8, 0xf7, 0x9a);
    case 3: return QColor(0x70, 0x7c, 0x8c);
    default: return Accent();
  }
}

// Only the rectangle's width sets the scale, so callers pass square boxes. Pen width and every
// coordinate are in grid units of width/24. Example: an 18-pixel box gives u = 0.75 and a
// 1.65-pixel pen.
void DrawGlyph(QPainter& p, int button, const QRectF& r, const QColor& c) {
  const qreal u = r.width() / 24.0;  // drawn on a 24-unit grid
  auto pt = [&](qreal x, qreal y) { return QPointF(r.left() + x * u, r.top() + y * u); };
  QPen pen(c, 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (button) {
    case 0: {  // progress: rising bars
      // The bars are filled shapes, so the brush takes the colour and the outline pen is turned
      // off.
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      p.drawRect(QRectF(pt(3, 14), pt(7, 21)));
      p.drawRect(QRectF(pt(10, 9), pt(14, 21)));
      p.drawRect(QRectF(pt(17, 4), pt(21, 21)));
      break;
    }
    case 1: {  // error records: a page with a cross
      p.drawRoundedRect(QRectF(pt(4, 3), pt(18, 21)), 1.5 * u, 1.5 * u);
      p.drawLine(pt(7, 8), pt(15, 8));
      p.drawLine(pt(7, 12), pt(12, 12));
      // Inside this case button is always 1, so the test is only whether c is the disabled grey.
      // If it is, the cross is drawn in that grey; otherwise it is drawn in a fixed red.
      QPen red(button == 1 && c == IconColour(3) ? c : QColor(0xf0, 0x60, 0x50), 2.4 * u, Qt::SolidLine, Qt::RoundCap);
      p.setPen(red);
      p.drawLine(pt(14, 14), pt(21, 21));
      p.drawLine(pt(21, 14), pt(14, 21));
      break;
    }
    case 2: {  // search: magnifier
      p.drawEllipse(QRectF(pt(3, 3), pt(15, 15)));
      QPen thick = pen;
      thick.setWidthF(3.2 * u);
      p.setPen(thick);
      p.drawLine(pt(14, 14), pt(21, 21));
      break;
    }
    case 3:
    case 4: {  // previous / next: arrow in a circle
      p.drawEllipse(QRectF(pt(2, 2), pt(22, 22)));
      const bool left = button == 3;
      QPainterPath a;
      if (left) {
        a.moveTo(pt(14, 6.5));
        a.lineTo(pt(8, 12));
        a.lineTo(pt(14, 17.5));
      } else {
        a.moveTo(pt(10, 6.5));
        a.lineTo(pt(16, 12));
        a.lineTo(pt(10, 17.5));
      }
      p.drawPath(a);
      break;
    }
    case 5: {  // back: curved arrow
      QPainterPath a;
      a.moveTo(pt(8, 9));
      a.cubicTo(pt(18, 9), pt(21, 13), pt(18, 19));
      p.drawPath(a);
      QPainterPath h;
      h.moveTo(pt(11, 4.5));
      h.lineTo(pt(6, 9));
      h.lineTo(pt(11, 13.5));
      p.drawPath(h);
      break;
    }
    case 6: {  // answers: light bulb
      p.drawEllipse(QRectF(pt(6, 2), pt(18, 14)));
      p.drawLine(pt(9.5, 14), pt(9.5, 17));
      p.drawLine(pt(14.5, 14), pt(14.5, 17));
      p.drawLine(pt(9, 18.5), pt(15, 18.5));
      p.drawLine(pt(10, 21.5), pt(14, 21.5));
      break;
    }
    case 7: {  // my sentences: pencil over a line
      QPainterPath a;
      a.moveTo(pt(5, 17));
      a.lineTo(pt(16, 6));
      a.lineTo(pt(19, 9));
      a.lineTo(pt(8, 20));
      a.lineTo(pt(4.5, 20.5));
      a.closeSubpath();
      p.drawPath(a);
      p.drawLine(pt(13, 9), pt(16, 12));
      p.drawLine(pt(12, 22), pt(21, 22));
      break;
    }
    case 8: {  // check: tick in a box
      p.drawRoundedRect(QRectF(pt(3, 3), pt(21, 21)), 3 * u, 3 * u);
      QPainterPath a;
      a.moveTo(pt(7, 12.5));
      a.lineTo(pt(10.5, 16));
      a.lineTo(pt(17.5, 8));
      QPen thick = pen;
      thick.setWidthF(2.8 * u);
      p.setPen(thick);
      p.drawPath(a);
      break;
    }
    case 9: {  // feedback: speech bubble
      QPainterPath a;
      a.addRoundedRect(QRectF(pt(3, 4), pt(21, 16)), 3 * u, 3 * u);
      p.drawPath(a);
      QPainterPath t;
      t.moveTo(pt(8, 16));
      t.lineTo(pt(7, 21));
      t.lineTo(pt(13, 16));
      p.drawPath(t);
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      for (int i = 0; i < 3; ++i) p.drawEllipse(pt(8 + i * 4, 10), 1.2 * u, 1.2 * u);
      break;
    }
    // Any button outside 0..9, including 10 and negative values, gets the power sign.
    default: {  // exit: power sign
      QRectF ring(pt(4, 5), pt(20, 21));
      // Qt angles are in sixteenths of a degree: the arc starts at 120° and spans 300°, leaving a
      // 60° gap at the top for the vertical line.
      p.drawArc(ring, 120 * 16, 300 * 16);
      p.drawLine(pt(12, 2.5), pt(12, 11));
      break;
    }
  }
}

}  // namespace

// A horizontal gradient is laid first, then a vertical light-to-dark shade over it. The 3-pixel
// rule is painted last so it sits on top.
QPixmap StripBackground(int w, int h) {
  // The pop-ups' title band: dark to light blue from left to right, an
  // orange rule along the lower edge.
  QPixmap pm = Blank(w, h);
  QPainter p(&pm);
  QLinearGradient g(0, 0, w, 0);
  g.setColorAt(0, StripTop());
  g.setColorAt(1, StripBottom());
  p.fillRect(pm.rect(), g);
  QLinearGradient shade(0, 0, 0, h);
  shade.setColorAt(0, QColor(255, 255, 255, 26));
  shade.setColorAt(0.5, QColor(255, 255, 255, 0));
  shade.setColorAt(1, QColor(0, 0, 0, 30));
  p.fillRect(pm.rect(), shade);
  p.fillRect(QRect(0, h - 3, w, 3), Orange());
  return pm;
}

QPixmap ButtonFace(bool large, int w, int h) {
  QPixmap pm = Blank(w, h);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(255, 255, 255, large ? 22 : 18));
  g.setColorAt(1, QColor(255, 255, 255, 4));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  // Inset 2 pixels at the sides and 3 at the top and bottom.
  p.drawRoundedRect(QRectF(2, 3, w - 4, h - 6), 5, 5);
  p.setPen(QColor(255, 255, 255, 30));
  // A faint separator on the right edge, stopping 8 pixels short of the top and bottom.
  p.drawLine(w - 1, 8, w - 1, h - 8);
  return pm;
}

QPixmap ToolbarIcon(int button, int state, int size) {
  QPixmap pm = Blank(size, size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Only hover (2) and pressed (1) get a round halo behind the glyph, stronger for hover.
  if (state == 2 || state == 1) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, state == 2 ? 30 : 18));
    p.drawEllipse(QRectF(0, 0, size, size));
  }
  // A 12% margin on each side. Example: size 32 gives m = 3.84 and a glyph box of 24.32 pixels.
  const qreal m = size * 0.12;
  DrawGlyph(p, button, QRectF(m, m, size - 2 * m, size - 2 * m), IconColour(state));
  return pm;
}

QString InfoTabCaption(int tab) {
  static const char* const kCaptions[] = {"單元內容", "批改結果", "學習進度", "首頁"};
  // Any index outside 0..3 gives an empty caption.
  return (tab >= 0 && tab < 4) ? QString::fromUtf8(kCaptions[tab]) : QString();
}

QPixmap InfoTab(int tab, int state, int w, int h) {
  QPixmap pm = Blank(w, h);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const qreal r = 6;
  // The outline is rounded only at the top corners and open flat at the bottom, so the tab joins
  // the pane below it.
  path.moveTo(0, h);
  path.lineTo(0, r);
  path.quadTo(0, 0, r, 0);
  path.lineTo(w - r, 0);
  path.quadTo(w, 0, w, r);
  path.lineTo(w, h);
  path.closeSubpath();
  QColor fill, text;
  switch (state) {
    case 1: fill = PaneBackground(); text = TextDark(); break;
    case 2: fill = QColor(255, 255, 255, 30); text = QColor(255, 255, 255, 90); break;
    case 3: fill = QColor(255, 255, 255, 120); text = Qt::white; break;
    default: fill = QColor(255, 255, 255, 70); text = Qt::white; break;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(path);
  // Only the selected tab gets the orange bar and a bold caption.
  if (state == 1) {
    p.setBrush(Orange());
    p.drawRect(QRectF(r, 0, w - 2 * r, 3));
  }
  QFont f = p.font();
  // Integer arithmetic: a 28-pixel tab gives 28*45/100 = 12 pixels, and any result below 10 is
  // raised to 10.
  f.setPixelSize(qMax(10, h * 45 / 100));
  f.setBold(state == 1);
  p.setFont(f);
  p.setPen(text);
  p.drawText(QRectF(0, 2, w, h - 2), Qt::AlignCenter, InfoTabCaption(tab));
  return pm;
}

QPixmap TreeImagePicture(int image, int s) {
  QPixmap pm = Blank(s, s);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(1.5, 1.5, s - 3, s - 3);
  const QColor blue(0x3b, 0x6e, 0xb4), green(0x5e, 0x9c, 0x12), amber(0xe0, 0x8a, 0x1c), grey(0x9a, 0xa6, 0xb6);
  // Images 2 to 8 are drawn; any other number, including 1, stays fully transparent.
  switch (image) {
    case 2:
    case 8: {  // unit: a book, green with a tick when done
      const QColor c = image == 8 ? green : blue;
      p.setPen(QPen(c.darker(120), 1.2));
      // The cover is a lighter tint of the same colour; the spine drawn next uses the full colour.
      p.setBrush(c.lighter(image == 8 ? 150 : 170));
      p.drawRoundedRect(QRectF(s * 0.15, s * 0.12, s * 0.7, s * 0.76), 2, 2);
      p.setBrush(c);
      p.drawRect(QRectF(s * 0.15, s * 0.12, s * 0.16, s * 0.76));
      if (image == 8) {
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath t;
        t.moveTo(s * 0.42, s * 0.5);
        t.lineTo(s * 0.55, s * 0.64);
        t.lineTo(s * 0.76, s * 0.36);
        p.drawPath(t);
      }
      break;
    }
    case 3:
    case 4: {  // open exercise: outlined circle, filled when selected
      p.setPen(QPen(image == 4 ? blue : grey, 1.6));
      p.setBrush(image == 4 ? blue.lighter(170) : Qt::white);
      // The ring is inset by 12% of the size on each side inside the 1.5-pixel border box.
      p.drawEllipse(box.adjusted(s * 0.12, s * 0.12, -s * 0.12, -s * 0.12));
      if (image == 4) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(box.center(), s * 0.14, s * 0.14);
      }
      break;
    }
    case 5: {  // done: green disc with tick
      p.setPen(Qt::NoPen);
      p.setBrush(green);
      p.drawEllipse(box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
      p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath t;
      t.moveTo(s * 0.3, s * 0.52);
      t.lineTo(s * 0.45, s * 0.67);
      t.lineTo(s * 0.72, s * 0.36);
      p.drawPath(t);
      break;
    }
    case 6: {  // answered with errors: amber disc with "!"
      p.setPen(Qt::NoPen);
      p.setBrush(amber);
      p.drawEllipse(box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
      p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.56));
      p.drawPoint(QPointF(s * 0.5, s * 0.72));
      break;
    }
    case 7: {  // course root: a stack of books
      p.setPen(QPen(StripTop(), 1.2));
      p.setBrush(Accent());
      p.drawRoundedRect(QRectF(s * 0.1, s * 0.58, s * 0.8, s * 0.26), 2, 2);
      p.setBrush(blue.lighter(130));
      p.drawRoundedRect(QRectF(s * 0.16, s * 0.34, s * 0.7, s * 0.24), 2, 2);
      p.setBrush(StripTop());
      p.drawRoundedRect(QRectF(s * 0.22, s * 0.12, s * 0.6, s * 0.22), 2, 2);
      break;
    }
    default:
      break;
  }
  return pm;
}

QPixmap AreaBar(const QString& caption, int w, int h) {
  QPixmap pm = Blank(w, h);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(0xee, 0xf3, 0xf8));
  g.setColorAt(1, QColor(0xdc, 0xe6, 0xf0));
  p.fillRect(pm.rect(), g);
  p.fillRect(QRect(0, 0, 4, h), Orange());
  p.setPen(PaneBorder());
  p.drawLine(0, h - 1, w, h - 1);
  QFont f = p.font();
  // A 20-pixel bar gives a 14-pixel bold caption; the minimum is 9.
  f.setPixelSize(qMax(9, h * 70 / 100));
  f.setBold(true);
  p.setFont(f);
  p.setPen(TextDark());
  p.drawText(QRect(12, 0, w - 12, h), Qt::AlignVCenter | Qt::AlignLeft, caption);
  return pm;
}

QPixmap SplitterGrip(int w, int h) {
  QPixmap pm = Blank(w, h);
  QPainter p(&pm);
  p.fillRect(pm.rect(), PaneBorder());
  p.setPen(Qt::NoPen);
  p.setBrush(StripTop().lighter(140));
  const int cy = h / 2;
  // Five 2-pixel bars spaced 6 pixels apart, centred on h/2. Their centres sit 12 pixels above to
  // 12 below the middle.
  for (int i = -2; i <= 2; ++i) p.drawRect(QRect(0, cy + i * 6 - 1, w, 2));
  return pm;
}

QIcon MenuIcon(const QString& key) {
  // PRINT and FONT share glyph 7. The glyphs are drawn in StripTop, with no state colour.
  static const QHash<QString, int> glyphs = {{"OPEN", 1}, {"PRINT", 7}, {"PREVIEW", 2},
                                             {"BUTTONS", 0}, {"FONT", 7}, {"HELP", 9}};
  const int glyph = glyphs.value(key, -1);
  // An unknown key gives a null QIcon.
  if (glyph < 0) return QIcon();
  QPixmap pm = Blank(20, 20);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  DrawGlyph(p, glyph, QRectF(1, 1, 18, 18), StripTop());
  // The painter is ended before the pixmap is copied into the icon, so the drawing is complete
  // when the icon takes it.
  p.end();
  return QIcon(pm);
}

}  // namespace mainpics
