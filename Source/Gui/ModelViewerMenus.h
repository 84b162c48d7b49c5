// The model viewer's two menus: an editable combo box for the model name,
// and two lists of the viewed model's animations and animation tracks.
#pragma once

#include <string>

#include "Gui/GuiElement.h"

namespace CEGUI
{
class Combobox;
class EventArgs;
class Listbox;
} // namespace CEGUI

class AModelAnimation;

class AGuiElementModelViewerMenu : public AGuiElement
{
    GIMBREL_CLASS(AGuiElementModelViewerMenu)
public:
    AGuiElementModelViewerMenu();
    ~AGuiElementModelViewerMenu() override;

    void ClearModelNames();
    void AddModelName(const char* name);
    // The box's text as UTF-8; empty without a GUI.
    const char* GetModelName();

    CEGUI::Combobox* GetNameBox() const { return m_pNameBox; }

private:
    CEGUI::Combobox* m_pNameBox;
    std::string m_Name;
};

class AGuiElementModelViewerAnimMenu : public AGuiElement
{
    GIMBREL_CLASS(AGuiElementModelViewerAnimMenu)
public:
    AGuiElementModelViewerAnimMenu();
    ~AGuiElementModelViewerAnimMenu() override;

    // Shown only with an interface; both lists refilled.
    void SetModel(AModelAnimation* animation);
    // Refills the track list.
    void Update();

    AModelAnimation* GetModel() const { return m_pAnimation; }
    CEGUI::Listbox* GetAnimList() const { return m_pAnimList; }
    CEGUI::Listbox* GetTrackList() const { return m_pTrackList; }

private:
    void FillAnimations();
    void FillTracks();
    bool OnAnimationSelected(const CEGUI::EventArgs& args);
    bool OnTrackSelected(const CEGUI::EventArgs& args);

    AModelAnimation* m_pAnimation;
    CEGUI::Listbox* m_pAnimList;
    CEGUI::Listbox* m_pTrackList;
    bool m_bFilling;
};
