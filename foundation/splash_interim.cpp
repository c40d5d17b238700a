#include "foundation/splash.h"

// The splash window arrives with the skinned pop-ups; start-up calls this
// hook already.
void ShowSplash() {}
