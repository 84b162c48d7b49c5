// Version of the game program.
#pragma once

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 2;
constexpr const char* kVersionBuild = "Tue Aug 23 13:32:25 2005";
