/*
 * Fills and reads the model viewer's two menus. The first is a name box that others fill and
 * query. The second mirrors an animation object in two lists: picking an animation assigns it to
 * the selected track, and picking a track switches that track on or off. Both handlers write to
 * the animation object and clear the selection, while the track list is rebuilt from that object
 * on every Update. A shared flag keeps the code's own list changes from being handled as the
 * user's.
 */
#include "Gui/ModelViewerMenus.h"

#include <CEGUI/CEGUI.h>

#include <cstdio>

#include "Gui/GuiManager.h"
#include "Render/Shader.h"

GIMBREL_REGISTER_CLASS_EX(AGuiElementModelViewerMenu, AGuiElement, GIMBREL_FACTORY(AGuiElementModelViewerMenu), 1, 0,
                          nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiElementModelViewerAnimMenu, AGuiElement,
                          GIMBREL_FACTORY(AGuiElementModelViewerAnimMenu), 1, 0, nullptr, nullptr)

namespace
{

bool GuiStarted()
{
    return g_pGuiManager && g_pGuiManager->IsStarted();
}

// The list's first selected item's index; -1 when none.
int SelectedIndex(CEGUI::Listbox* list)
{
    // The handlers use this position as the animation or track number, which holds because the
    // lists are filled from index 0 upwards. Sorting a list would break it.
    const CEGUI::ListboxItem* item = list->getFirstSelectedItem();
    return item ? int(list->getItemIndex(item)) : -1;
}

} // namespace

AGuiElementModelViewerMenu::AGuiElementModelViewerMenu() : m_pNameBox(nullptr)
{
    if (!GuiStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("ModelViewer", nullptr);
    // The cast is unchecked: the layout must define this widget as a combo box.
    m_pNameBox = static_cast<CEGUI::Combobox*>(FindGuiWidget(m_pRootWindow, "ModelViewer/ModelName"));
    // Lets the user type a name that is not in the list.
    m_pNameBox->setReadOnly(false);
}

AGuiElementModelViewerMenu::~AGuiElementModelViewerMenu() = default;

void AGuiElementModelViewerMenu::ClearModelNames()
{
    if (m_pNameBox)
        m_pNameBox->resetList();
}

void AGuiElementModelViewerMenu::AddModelName(const char* name)
{
    if (m_pNameBox)
        m_pNameBox->addItem(MakeGuiListItem(name, 0, nullptr));
}

const char* AGuiElementModelViewerMenu::GetModelName()
{
    // The copy in m_Name keeps the returned pointer valid after the library's string changes,
    // until the next call or the menu's destruction.
    m_Name = m_pNameBox ? m_pNameBox->getText().c_str() : "";
    return m_Name.c_str();
}

AGuiElementModelViewerAnimMenu::AGuiElementModelViewerAnimMenu()
    : m_pAnimation(nullptr), m_pAnimList(nullptr), m_pTrackList(nullptr), m_bFilling(false)
{
    if (!GuiStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("ModelViewerAnim", nullptr);
    m_pAnimList = static_cast<CEGUI::Listbox*>(FindGuiWidget(m_pRootWindow, "ModelViewerAnim/AnimList"));
    m_pTrackList = static_cast<CEGUI::Listbox*>(FindGuiWidget(m_pRootWindow, "ModelViewerAnim/TrackList"));
    m_pAnimList->subscribeEvent(CEGUI::Listbox::EventSelectionChanged,
                                CEGUI::Event::Subscriber(&AGuiElementModelViewerAnimMenu::OnAnimationSelected, this));
    m_pTrackList->subscribeEvent(CEGUI::Listbox::EventSelectionChanged,
                                 CEGUI::Event::Subscriber(&AGuiElementModelViewerAnimMenu::OnTrackSelected, this));
    // Stays hidden until SetModel gets an animation object.
    m_pRootWindow->hide();
}

AGuiElementModelViewerAnimMenu::~AGuiElementModelViewerAnimMenu() = default;

void AGuiElementModelViewerAnimMenu::SetModel(AModelAnimation* animation)
{
    // The pointer is borrowed. Update reads through it, so call SetModel with null before the
    // object is destroyed.
    m_pAnimation = animation;
    if (m_pRootWindow)
        m_pRootWindow->setVisible(animation != nullptr);
    FillAnimations();
    FillTracks();
}

void AGuiElementModelViewerAnimMenu::Update()
{
    FillTracks();
}

void AGuiElementModelViewerAnimMenu::FillAnimations()
{
    if (!m_pAnimList)
        return;
    // Selection events raised while the list is rebuilt must not reach OnAnimationSelected as
    // choices.
    m_bFilling = true;
    m_pAnimList->resetList();
    if (m_pAnimation)
    {
        char text[160];
        for (int i = 0; i < m_pAnimation->GetAnimationCount(); ++i)
        {
            const char* name = m_pAnimation->GetAnimationName(i);
            // A name too long for the buffer is cut short, not written past its end.
            std::snprintf(text, sizeof text, "A%i] %s", i, name ? name : "");
            m_pAnimList->addItem(MakeGuiListItem(text, unsigned(i), nullptr));
        }
    }
    m_bFilling = false;
}

void AGuiElementModelViewerAnimMenu::FillTracks()
{
    if (!m_pTrackList)
        return;
    m_bFilling = true;
    m_pTrackList->resetList();
    if (m_pAnimation)
    {
        char text[200];
        for (int i = 0; i < m_pAnimation->GetTrackCount(); ++i)
        {
            const int animation = m_pAnimation->GetTrackAnimation(i);
            // A track number of -1 means no animation is assigned. A row then reads like "T2]
            // <empty> [D] 0.0".
            const char* name = animation == -1 ? "<empty>" : m_pAnimation->GetAnimationName(animation);
            std::snprintf(text, sizeof text, "T%i] %s %s %.1f", i, name ? name : "",
                          m_pAnimation->IsTrackEnabled(i) ? "[E]" : "[D]", double(m_pAnimation->GetTrackWeight(i)));
            m_pTrackList->addItem(MakeGuiListItem(text, unsigned(i), nullptr));
        }
    }
    m_bFilling = false;
}

bool AGuiElementModelViewerAnimMenu::OnAnimationSelected(const CEGUI::EventArgs&)
{
    if (m_bFilling || !m_pAnimation)
        return true;
    const int animation = SelectedIndex(m_pAnimList);
    if (animation < 0)
        return true;
    const int track = m_pAnimation->GetSelectedTrack();
    // With no track selected the choice has no effect, but the selection is still cleared below.
    if (track != -1)
        m_pAnimation->SetTrackAnimation(track, animation);
    m_bFilling = true;
    // Leaving nothing selected lets the same entry be picked again as a new choice.
    m_pAnimList->clearAllSelections();
    m_bFilling = false;
    return true;
}

bool AGuiElementModelViewerAnimMenu::OnTrackSelected(const CEGUI::EventArgs&)
{
    if (m_bFilling || !m_pAnimation)
        return true;
    const int track = SelectedIndex(m_pTrackList);
    if (track < 0)
        return true;
    // Picking a track toggles it. The row's "[E]" or "[D]" is not changed here; it follows at the
    // next FillTracks, by way of Update.
    m_pAnimation->SetTrackEnabled(track, !m_pAnimation->IsTrackEnabled(track));
    m_bFilling = true;
    m_pTrackList->clearAllSelections();
    m_bFilling = false;
    return true;
}
