#pragma once

// Shows the splash window modeless; it hides itself.
void ShowSplash();
