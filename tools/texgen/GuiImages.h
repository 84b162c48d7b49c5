// The GUI's generated imagesets: "GameIcons" (the HUD, power-up, award,
// radar and round-arrow pictures, one atlas) and "Title" (the game's name).
#pragma once

#include <string>

// Writes GameIcons.png/.imageset and Title.png/.imageset into the folder;
// the number that failed.
int WriteGuiImages(const std::string& folder);
