#pragma once

// Window geometry is kept in twips, 15 to a pixel.
constexpr int kTwipsPerPixel = 15;
constexpr int TwipsToPx(int twips) { return twips / kTwipsPerPixel; }
constexpr int PxToTwips(int px) { return px * kTwipsPerPixel; }

// Horizontal logical resolution of the desktop (96 when unknown).
int ScreenDpi();
// True when the desktop runs at 96 dpi.
bool IsNormalDpi();
