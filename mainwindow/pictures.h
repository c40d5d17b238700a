#pragma once
// The main window's pictures, drawn once in the look of the pop-up windows:
// a dark blue strip with a green accent, light panes and soft title bars.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace mainpics {

// Colours shared by the pictures and the window's style sheets.
QColor StripTop();
QColor StripBottom();
QColor Accent();          // captions on the strip: RGB(150, 195, 26)
QColor PaneBackground();
QColor PaneBorder();
QColor TextDark();
QColor Orange();          // the pop-ups' rule under their title band

// Toolbar strip background (tiles horizontally) and its extension.
QPixmap StripBackground(int widthPx, int heightPx);
// Button faces: large (icon above caption) and small (icon left).
QPixmap ButtonFace(bool large, int widthPx, int heightPx);
// Toolbar icon of button i (0..10) in a state: 0 normal, 1 pressed,
// 2 hover, 3 disabled.
QPixmap ToolbarIcon(int button, int state, int sizePx);
// Info tab i (0..3): 0 normal, 1 selected, 2 disabled, 3 hover.
QPixmap InfoTab(int tab, int state, int widthPx, int heightPx);
QString InfoTabCaption(int tab);
// Tree image number 1..8 (see TreeImage in unittree.h).
QPixmap TreeImagePicture(int image, int sizePx);
// Title bar of an exercise area, with its caption drawn on it.
QPixmap AreaBar(const QString& caption, int widthPx, int heightPx);
// The splitter's grip, drawn on the bare gap between the panes.
QPixmap SplitterGrip(int widthPx, int heightPx);
// Pop-up-menu icons by key: "OPEN", "PRINT", "PREVIEW", "BUTTONS", "FONT", "HELP".
QIcon MenuIcon(const QString& key);

}  // namespace mainpics
