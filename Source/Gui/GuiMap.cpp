/*
 * Turns the visible part of a CEGUI window tree into text and keeps a file in step with it.
 * Describe walks from the root through DescribeWindow, which writes a window's own line, then its
 * list rows if it is a list, then its children. Rectangles are converted from back-buffer to
 * client pixels just before printing. Update builds the whole text each time and writes it only
 * when it differs from the last text written.
 */
#include "Gui/GuiMap.h"

#include <CEGUI/CEGUI.h>

#include <cstdio>

#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Log.h"
#include "Render/RenderDimensions.h"

namespace
{
// Back-buffer pixels into client pixels.
void ToClient(float& x, float& y)
{
    // Coordinates pass through unchanged while no usable dimensions exist. With a 1920 wide back
    // buffer in a 960 wide client area, x 480 becomes 240.
    const ARenderDimensions* d = g_pRenderDimensions;
    if (!d || d->m_BackBufferWidth <= 0 || d->m_BackBufferHeight <= 0 || d->m_ClientWidth <= 0)
        return;
    x = x * float(d->m_ClientWidth) / float(d->m_BackBufferWidth);
    y = y * float(d->m_ClientHeight) / float(d->m_BackBufferHeight);
}

// Line breaks and tabs separate records and fields in the map, so inside a text they become
// spaces.
std::string OneLine(const CEGUI::String& text)
{
    std::string out = text.c_str();
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return out;
}

void AddRect(std::string& out, const CEGUI::Rectf& rect)
{
    // Both corners are converted before subtracting, so width and height are in client pixels too.
    // Each number is rounded on its own: edges 10.4 and 20.6 print as x 10 and width 10.
    float x0 = rect.left(), y0 = rect.top(), x1 = rect.right(), y1 = rect.bottom();
    ToClient(x0, y0);
    ToClient(x1, y1);
    char line[128];
    std::snprintf(line, sizeof(line), "\t%.0f\t%.0f\t%.0f\t%.0f", x0, y0, x1 - x0, y1 - y0);
    out += line;
}

void AddItem(std::string& out, const std::string& path, size_t index, const CEGUI::Rectf& rect, unsigned id,
             const std::string& text)
{
    out += path + "#" + std::to_string(index);
    AddRect(out, rect);
    out += "\t" + std::to_string(id) + "\t" + text + "\n";
}

// A list's item area (window pixels), its place on screen and the top of
// its first row after scrolling.
struct ListArea
{
    // Scrolling moves the first row up: an area top of 5 scrolled by 30 gives firstTop -25. A
    // hidden scrollbar counts as unscrolled.
    ListArea(CEGUI::Window* list, const CEGUI::Rectf& itemArea, CEGUI::Scrollbar* vertical)
        : area(itemArea), origin(list->getUnclippedOuterRect().get().getPosition()),
          firstTop(itemArea.top() - (vertical->isEffectiveVisible() ? vertical->getScrollPosition() : 0.0f))
    {
    }
    // A partly visible row counts, one that only touches an edge does not. In an area from 5 to
    // 105, a 20 high row at -5 ends at 15 and shows; one at -25 ends at -5 and does not.
    bool Shows(float top, float height) const { return top + height > area.top() && top < area.bottom(); }
    CEGUI::Rectf Row(float top, float height) const
    {
        return CEGUI::Rectf(origin.d_x + area.left(), origin.d_y + top, origin.d_x + area.right(),
                            origin.d_y + top + height);
    }

    CEGUI::Rectf area;
    CEGUI::Vector2f origin;
    float firstTop;
};

void DescribeListbox(std::string& out, const std::string& path, CEGUI::Listbox* list)
{
    auto* renderer = dynamic_cast<CEGUI::ListboxWindowRenderer*>(list->getWindowRenderer());
    if (!renderer)
        return;
    const ListArea at(list, renderer->getListRenderArea(), list->getVertScrollbar());
    float top = at.firstTop;
    for (size_t i = 0; i < list->getItemCount(); ++i)
    {
        CEGUI::ListboxItem* item = list->getListboxItemFromIndex(i);
        const float height = item->getPixelSize().d_height;
        if (at.Shows(top, height))
            AddItem(out, path, i, at.Row(top, height), item->getID(), OneLine(item->getText()));
        // Rows scrolled out of view still advance top and the index, so a row's number does not
        // depend on the scroll position.
        top += height;
    }
}

void DescribeColumnList(std::string& out, const std::string& path, CEGUI::MultiColumnList* list)
{
    auto* renderer = dynamic_cast<CEGUI::MultiColumnListWindowRenderer*>(list->getWindowRenderer());
    if (!renderer)
        return;
    const ListArea at(list, renderer->getListRenderArea(), list->getVertScrollbar());
    float top = at.firstTop;
    for (CEGUI::uint row = 0; row < list->getRowCount(); ++row)
    {
        const float height = list->getHighestRowItemHeight(row);
        std::string text;
        unsigned id = 0;
        for (CEGUI::uint column = 0; column < list->getColumnCount(); ++column)
        {
            const CEGUI::ListboxItem* cell = list->getItemAtGridReference(CEGUI::MCLGridRef(row, column));
            // The separator is added even for an empty cell, so columns keep their place: "Sword",
            // nothing and "3" give "Sword |  | 3". The row's id is that of its first cell, or 0
            // without one.
            if (column)
                text += " | ";
            if (cell)
            {
                text += OneLine(cell->getText());
                if (column == 0)
                    id = cell->getID();
            }
        }
        if (at.Shows(top, height))
            AddItem(out, path, row, at.Row(top, height), id, text);
        top += height;
    }
}

void DescribeWindow(std::string& out, CEGUI::Window* window, const std::string& parentPath)
{
    // A hidden window ends the walk here, so its children are left out whatever their own
    // visibility flag says.
    if (!window->isVisible())
        return;
    const std::string path =
        parentPath.empty() ? std::string(window->getName().c_str()) : parentPath + "/" + window->getName().c_str();
    out += path;
    AddRect(out, window->getUnclippedOuterRect().get());
    std::string image;
    // CEGUI throws when asked for an unknown property, hence the test. Without an image the field
    // stays empty and the text keeps its column.
    if (window->isPropertyPresent("Image"))
        image = window->getProperty("Image").c_str();
    out += "\t" + std::to_string(window->getID()) + "\t" + image + "\t" + OneLine(window->getText()) + "\n";
    if (auto* list = dynamic_cast<CEGUI::Listbox*>(window))
        DescribeListbox(out, path, list);
    else if (auto* columns = dynamic_cast<CEGUI::MultiColumnList*>(window))
        DescribeColumnList(out, path, columns);
    for (size_t i = 0; i < window->getChildCount(); ++i)
        DescribeWindow(out, window->getChildAtIdx(i), path);
}
} // namespace

AGuiMapWriter::AGuiMapWriter(const char* path) : m_Path(path ? path : "")
{
}

std::string AGuiMapWriter::Describe(CEGUI::Window* root)
{
    std::string out;
    if (root)
        DescribeWindow(out, root, "");
    return out;
}

void AGuiMapWriter::Update(CEGUI::Window* root)
{
    std::string text = Describe(root);
    if (text == m_Last && !m_Path.empty())
        return;
    if (!Gimbrel::WriteFileAtomically(m_Path.c_str(), text.data(), text.size()))
    {
        LogWarning("Gui map '%s' cannot be written\n", m_Path.c_str());
        return;
    }
    // Remembered only after a successful write, so a failed one is tried again at the next Update.
    m_Last.swap(text);
}
