/*
 * Computes where each toolbar face and its icon and caption stand for an icon style, and keeps the
 * looks of the toolbar buttons and info tabs as plain data. Set is the one place a button's look
 * or enabled state changes. MoveOver, MoveOff, Press and Release turn pointer events into Set
 * calls and OR together the bit sets Set returns, bit i for button i, so the caller redraws just
 * those faces. They share lastHovered: Set clears it when the hovered button loses its hover look,
 * and MoveOff always ends with kNone. The info tabs are handled by functions that return a new tab
 * array.
 */
#include "mainwindow/toolbar.h"

namespace toolbar {

namespace {
// Face sizes (twips). The faces take their size from the background of
// the icon style: the large face holds the icon above the caption; the
// small one is lower, a little wider with the icon beside the caption,
// and narrower without icons.
constexpr int kLargeWidth = 975;
constexpr int kLargeHeight = 900;
constexpr int kSmallHeight = 480;
constexpr int kSmallIconWidth = 1200;
constexpr int kTextOnlyWidth = 900;
}  // namespace

// Any style other than kLarge or kSmall gets the text-only face. In the large face the icon is
// centred, e.g. iconLeft = (975 - 420) / 2 = 277. The lower faces get top = (900 - 480) / 2 = 210,
// so they sit centred on a strip as tall as the large face.
FaceGeometry FaceFor(int style, int captionWidth, int captionHeight) {
  FaceGeometry g;
  switch (style) {
    case kLarge:
      g.width = kLargeWidth;
      g.height = kLargeHeight;
      g.iconSize = 420;
      g.iconLeft = (g.width - g.iconSize) / 2;
      g.iconTop = 60;
      g.captionLeft = (g.width - captionWidth) / 2;
      g.captionTop = 540;
      break;
    case kSmall:
      g.width = kSmallIconWidth;
      g.height = kSmallHeight;
      g.top = (kLargeHeight - kSmallHeight) / 2;
      g.iconSize = 300;
      g.iconLeft = 40;
      g.iconTop = (g.height - g.iconSize) / 2;
      // The caption ends 40 twips from the right edge, as the icon starts 40 twips from the left.
      g.captionLeft = g.width - captionWidth - 40;
      g.captionTop = (g.height - captionHeight) / 2;
      break;
    default:
      g.width = kTextOnlyWidth;
      g.height = kSmallHeight;
      g.top = (kLargeHeight - kSmallHeight) / 2;
      g.iconVisible = false;
      // The hidden icon is also moved off the face and shrunk to 1 twip.
      g.iconLeft = -2000;
      g.iconTop = 0;
      g.iconSize = 1;
      g.captionLeft = (g.width - captionWidth) / 2;
      g.captionTop = (g.height - captionHeight) / 2;
      break;
  }
  return g;
}

// The width does not depend on the caption, so it is read with a zero caption size. Example: large
// style from firstLeft 0 with only button 5 left out gives 0, 975, 1950, 2925, 3900, -1, then 4875
// for button 6, so a left-out face takes no room.
std::array<int, kButtons> RowLefts(int style, int firstLeft, const std::array<bool, kButtons>& none) {
  std::array<int, kButtons> lefts{};
  const int width = FaceFor(style, 0, 0).width;
  int x = firstLeft;
  for (int i = 0; i < kButtons; ++i) {
    if (none[i]) {
      lefts[i] = -1;
      continue;
    }
    lefts[i] = x;
    x += width;
  }
  return lefts;
}

Model::Model() { buttons[kBackButton].none = true; }

unsigned Model::Set(int index, int pStyle) {
  // The back button is forced out of the row before the snapshot, and none is never compared, so
  // this never counts as a change.
  buttons[kBackButton].none = true;
  const auto before = buttons;
  if (index == 100) {
    for (Button& b : buttons) {
      b.enabled = true;
      b.look = kNormal;
      b.shifted = false;
    }
    buttons[kBackButton].none = true;
    // Every face is drawn at rest again; the next move over a face lights it.
    lastHovered = kNone;
  } else if (index >= 0 && index < kButtons) {
    Button& b = buttons[index];
    switch (pStyle) {
      case kNormal:
      case kPressed:
        // Normal and pressed looks go only to enabled buttons, so a disabled button keeps
        // kDisabled.
        if (b.enabled) b.look = static_cast<Look>(pStyle);
        break;
      case kHover:
        if (!b.enabled) break;
        // One hovered button at a time.
        for (int j = 0; j < kButtons; ++j)
          if (j != index && buttons[j].look == kHover) buttons[j].look = kNormal;
        b.look = kHover;
        lastHovered = index;
        break;
      // 3 and 4 are pStyle values beyond the hover look. 4 also turns a hovered or pressed button
      // back to normal.
      case 3:
        b.look = kDisabled;
        b.enabled = false;
        b.shifted = false;
        break;
      case 4:
        b.look = kNormal;
        b.enabled = true;
        break;
      default:
        break;
    }
    // Any look other than hover ends the hover, e.g. a press. A later MoveOver then lights the
    // button anew.
    if (lastHovered == index && b.look != kHover) lastHovered = kNone;
  }
  // An index that is neither 100 nor 0..10 changes nothing, so the result is 0.
  unsigned changed = 0;
  for (int i = 0; i < kButtons; ++i) {
    const Button &a = before[i], &b = buttons[i];
    if (a.enabled != b.enabled || a.look != b.look || a.shifted != b.shifted) changed |= 1u << i;
  }
  // The reset reports all eleven bits (2047) even when nothing changed, so every face is redrawn.
  if (index == 100) changed = (1u << kButtons) - 1;
  return changed;
}

unsigned Model::MoveOver(int i) {
  if (i < 0 || i >= kButtons) return MoveOff();
  if (!buttons[i].enabled) return MoveOff();
  // A repeated move over the face already in hover returns 0. At start lastHovered is 0 while
  // button 0 is still normal, so the first move over button 0 still lights it.
  if (i == lastHovered && buttons[i].look != kNormal) return 0;
  unsigned changed = 0;
  if (lastHovered != i && lastHovered != kNone) changed |= Set(lastHovered, kNormal);
  return changed | Set(i, kHover);
}

unsigned Model::MoveOff() {
  unsigned changed = 0;
  for (int j = 0; j < kButtons; ++j)
    if (buttons[j].look == kHover) changed |= Set(j, kNormal);
  // The hover looks are already gone here. This catches a lastHovered button in another look, such
  // as the starting 0. A pressed button keeps its look while held with the pointer off it.
  if (lastHovered != kNone && lastHovered >= 0 && lastHovered < kButtons &&
      buttons[lastHovered].look != kPressed)
    changed |= Set(lastHovered, kNormal);
  lastHovered = kNone;
  return changed;
}

unsigned Model::Press(int i) {
  if (i < 0 || i >= kButtons || !buttons[i].enabled) return 0;
  unsigned changed = Set(i, kPressed);
  // Set took its snapshot before the shift, so the shift's bit is added here. A second Press adds
  // no shift bit.
  if (!buttons[i].shifted) {
    buttons[i].shifted = true;
    changed |= 1u << i;
  }
  return changed;
}

unsigned Model::Release(int i) {
  if (i < 0 || i >= kButtons) return 0;
  unsigned changed = 0;
  if (buttons[i].shifted) {
    buttons[i].shifted = false;
    changed |= 1u << i;
  }
  // The pointer is still over the face, so the button goes back to hover. A disabled button is
  // only unshifted, since Set ignores hover for it.
  return changed | Set(i, kHover);
}

int Model::HoverCount() const {
  int n = 0;
  for (const Button& b : buttons) n += b.look == kHover;
  return n;
}

// Examples with count 5: pos 2, +1 gives 3; pos 5, +1 gives 0; pos 1, -1 gives 0. A backward step
// checks only the lower bound.
int HistoryStep(int pos, int count, int delta) {
  const int p = pos + delta;
  if (delta < 0) return p >= 1 ? p : 0;
  return p <= count && p >= 1 ? p : 0;
}

Tabs ApplyInfoMenu(Tabs tabs, int pIndex, const QString& pType) {
  enum Kind { Click, Disable, Reset, AllDisable, AllEnable };
  Kind kind;
  if (pType == QLatin1String("CLICK"))
    kind = Click;
  else if (pType == QLatin1String("DISABLE"))
    kind = Disable;
  else if (pType == QLatin1String("RESET"))
    kind = Reset;
  else if (pType == QLatin1String("ALL_DISABLE"))
    kind = AllDisable;
  else if (pType == QLatin1String("ALL_ENABLE"))
    kind = AllEnable;
  else
    return tabs;
  auto normal = [](Tab& t) {
    t.picture = kTabNormal;
    t.enabled = true;
    t.tag.clear();
  };
  auto disabled = [](Tab& t) {
    t.picture = kTabDisabled;
    t.enabled = false;
    t.tag = QStringLiteral("DISABLE");
  };
  auto selected = [](Tab& t) {
    t.picture = kTabSelected;
    t.tag = QStringLiteral("CLICK");
  };
  // A pIndex outside 0..3 hits no tab. CLICK and DISABLE then only refresh the other tabs, and
  // RESET makes all four normal.
  for (int i = 0; i < 4; ++i) {
    Tab& t = tabs[i];
    const bool hit = i == pIndex;
    switch (kind) {
      case AllDisable:
        disabled(t);
        break;
      case AllEnable:
        normal(t);
        break;
      case Reset:
        // RESET makes every other tab normal and enabled, even a disabled one.
        hit ? selected(t) : normal(t);
        break;
      case Click:
      case Disable:
        // The other tabs stay disabled if their tag says so and otherwise go normal, so selecting
        // one tab deselects the tab selected before.
        if (hit)
          kind == Click ? selected(t) : disabled(t);
        else if (t.tag == QLatin1String("DISABLE"))
          disabled(t);
        else
          normal(t);
        break;
    }
  }
  return tabs;
}

// The result comes from the tag, not the picture, so a hover picture left on an untagged tab goes
// back to normal.
TabPicture RestingPicture(const Tab& tab) {
  if (tab.tag.isEmpty()) return kTabNormal;
  if (tab.tag == QLatin1String("CLICK")) return kTabSelected;
  return tab.picture;  // a disabled tab keeps its picture
}

}  // namespace toolbar
