// The dialog templates of the launcher, in dialog units.
#pragma once

#include "Platform/Dialog/Dialog.h"

// Null for an unknown id.
const Platform::DialogTemplate* FindLauncherTemplate(int templateId);
