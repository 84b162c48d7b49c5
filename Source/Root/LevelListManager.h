// The level list lives in Root/LevelList.h.
#pragma once

#include "Root/LevelList.h"
