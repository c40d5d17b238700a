#pragma once

// Start-up: shows the splash window modeless; it closes itself after a
// short while (or on a click, or when another window takes the focus).
void ShowSplash();
// The About command: the same window, staying until it is clicked or
// another window takes the focus.
void ShowAbout();
