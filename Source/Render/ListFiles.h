// Where the renderer's list files ("textures", "models") live.
#pragma once

constexpr const char* kListFolder = "game";
constexpr const char* kListExtension = "xml";
