#pragma once
// The toolbar and the info tabs as plain state, so every rule of their
// looks can be checked without a window: which button is enabled, which
// look each shows, which one is hovered, where each face stands for an
// icon style, and the four info tabs' states.
#include <QString>
#include <array>

namespace toolbar {

constexpr int kButtons = 11;
constexpr int kNone = 99;  // no button or tab hovered
constexpr int kBackButton = 5;  // never in the row

// Icon styles (menu "快速按鈕圖示"): large, small, none.
enum IconStyle { kLarge = 1, kSmall = 2, kNoIcons = 3 };
// Looks of a button's icon.
enum Look { kNormal = 0, kPressed = 1, kHover = 2, kDisabled = 3 };

struct Button {
  bool enabled = true;
  Look look = kNormal;
  bool none = false;      // Tag "NONE": left out of the row
  bool shifted = false;   // icon and caption moved right while pressed
};

// Geometry of one face in twips.
struct FaceGeometry {
  int width = 0, height = 0;
  int top = 0;                 // of the face on the strip
  bool iconVisible = true;
  int iconLeft = 0, iconTop = 0, iconSize = 0;
  int captionLeft = 0, captionTop = 0;
};
// The face of an icon style for a caption of the given size.
FaceGeometry FaceFor(int style, int captionWidth, int captionHeight);
// The left edge of each face in the row (-1 for a face left out), the
// faces touching from firstLeft on.
std::array<int, kButtons> RowLefts(int style, int firstLeft, const std::array<bool, kButtons>& none);
// How far a press moves icon and caption to the right.
constexpr int kPressShift = 10;

// The buttons' state and the mouse feedback. Every event keeps at most
// one button in its hover look: the hover follows the pointer.
class Model {
 public:
  Model();
  std::array<Button, kButtons> buttons;
  // Last hovered button; it starts at 0, so the first move over the bare
  // strip gives button 0 its normal look.
  int lastHovered = 0;
  int style = kLarge;

  // SetMenuButtons: 100 rebuilds every button (all enabled, normal looks);
  // 0..10 restyle one button (0 normal, 1 pressed, 2 hover: enabled
  // buttons only; 3 disabled; 4 enabled). Returns the buttons whose look
  // or enabled state changed, as a bit set.
  unsigned Set(int index, int pStyle);
  // The pointer moved over face or caption i.
  unsigned MoveOver(int i);
  // The pointer is over no button (the bare strip, another pane, or it
  // left a face or the window).
  unsigned MoveOff();
  unsigned Press(int i);
  unsigned Release(int i);
  // Buttons in their hover look (for the checks: never more than one).
  int HoverCount() const;
};

// Button 3 / 4: the history position one step back (-1) or on (+1), or 0
// when that step leaves 1..count.
int HistoryStep(int pos, int count, int delta);

// An info tab: Tag "" normal, "CLICK" selected, "DISABLE" disabled.
enum TabPicture { kTabNormal = 0, kTabSelected = 1, kTabDisabled = 2, kTabHover = 3 };
struct Tab {
  QString tag;
  bool enabled = true;
  TabPicture picture = kTabNormal;
  bool operator==(const Tab&) const = default;
};
using Tabs = std::array<Tab, 4>;
// SetInfoMenu over the four tabs: "CLICK", "DISABLE", "RESET",
// "ALL_DISABLE", "ALL_ENABLE"; any other type leaves them as they are.
Tabs ApplyInfoMenu(Tabs tabs, int pIndex, const QString& pType);
// The picture a tab goes back to when the pointer leaves it.
TabPicture RestingPicture(const Tab& tab);

}  // namespace toolbar
