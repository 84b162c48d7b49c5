// Test runs: the GUI map, a file that tells a driving script where every
// visible window and list item sits. One line per visible window,
// "path x y w h id image text", and per item of a visible list,
// "path#index x y w h id text"; tab-separated, client pixels, names joined
// by "/" from the root. Rewritten atomically whenever it changes.
#pragma once

#include <string>

namespace CEGUI
{
class Window;
}

class AGuiMapWriter
{
public:
    explicit AGuiMapWriter(const char* path);
    void Update(CEGUI::Window* root);
    // The map's text of the windows below and with the root.
    static std::string Describe(CEGUI::Window* root);

private:
    std::string m_Path;
    std::string m_Last;
};
