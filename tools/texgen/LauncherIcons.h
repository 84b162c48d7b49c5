// The launcher's window icons: a round badge with a ringed "Q" at 48 and
// 16 pixels, PNG with alpha.
#pragma once

#include <string>

// Writes launcher48.png and launcher16.png into the folder; the number that
// failed.
int WriteLauncherIcons(const std::string& folder);
