// The character choice's dialogs: the list of saved characters with Start,
// Delete and Quit, and the form for a new character (name box, three colour
// bars, two look choosers, two buttons that turn the preview).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Gui/GuiElement.h"

namespace CEGUI
{
class EventArgs;
class Listbox;
class Scrollbar;
} // namespace CEGUI

class ACharacterInfo;

class AGuiFrontEndSelectCharacter : public AGuiElement
{
    GIMBREL_CLASS(AGuiFrontEndSelectCharacter)
public:
    // The value of the item that creates a new character.
    static constexpr int kCreateItem = -1;

    AGuiFrontEndSelectCharacter();
    ~AGuiFrontEndSelectCharacter() override;

    // Only the create item, selected.
    void ResetList();
    void AddCharacter(const ACharacterInfo& character, int index, bool select);
    void Update(float dt);
    bool WasStartClicked();
    bool WasQuitClicked();
    bool WasDeleteClicked();
    // The selected item's value when it is a character, else -1.
    int GetSelectedCharacter() const;

    CEGUI::Listbox* GetList() const { return m_pList; }
    CEGUI::Window* GetStart() const { return m_pStart; }
    CEGUI::Window* GetDelete() const { return m_pDelete; }
    CEGUI::Window* GetQuit() const { return m_pQuit; }

private:
    // The selected item's value, or -2 with nothing selected.
    int SelectedValue() const;
    bool OnDoubleClick(const CEGUI::EventArgs& args);

    CEGUI::Listbox* m_pList;
    CEGUI::Window* m_pQuit;
    CEGUI::Window* m_pStart;
    CEGUI::Window* m_pDelete;
    bool m_bDoubleClicked;
};

class AGuiFrontEndCreateCharacter : public AGuiElement
{
    GIMBREL_CLASS(AGuiFrontEndCreateCharacter)
public:
    static constexpr int kMaxNameLength = 20;
    // The name box takes at most this many characters.
    static constexpr int kMaxTypedLength = 199;
    static constexpr int kLookCount = 4;
    static constexpr float kRotateButtonSize = 64.0f;
    static constexpr float kColourStep = 0.1f;

    // Items in a text window between two arrows.
    struct ALookChooser
    {
        void Build(CEGUI::Window* text, const char* name);
        void Select(int index);
        void Update();

        std::vector<std::string> Items;
        int Current = -1;
        CEGUI::Window* Text = nullptr;
        CEGUI::Window* Left = nullptr;
        CEGUI::Window* Right = nullptr;
    };

    AGuiFrontEndCreateCharacter();
    ~AGuiFrontEndCreateCharacter() override;

    // The typed name from its first non-blank character; null when blank.
    const char* GetName() const;
    bool IsNameValid() const;
    bool HasNameChanged() const;
    void SetNameTaken(bool taken) { m_bNameTaken = taken; }
    bool IsNameTaken() const { return m_bNameTaken; }
    void SetColour(std::uint32_t colour);
    std::uint32_t GetColour() const;
    bool IsRotateLeftPushed() const;
    bool IsRotateRightPushed() const;
    int GetMainLook() const { return m_MainLook.Current; }
    int GetWheelLook() const { return m_WheelLook.Current; }
    bool WasStartClicked();
    bool WasQuitClicked();
    void Update(float dt);

    CEGUI::Window* GetNameBox() const { return m_pNameBox; }
    CEGUI::Window* GetStart() const { return m_pStart; }
    CEGUI::Window* GetQuit() const { return m_pQuit; }
    CEGUI::Scrollbar* GetColourBar(int channel) const { return m_pBars[channel]; }
    const ALookChooser& GetMainChooser() const { return m_MainLook; }
    const ALookChooser& GetWheelChooser() const { return m_WheelLook; }
    CEGUI::Window* GetRotateLeft() const { return m_pRotateLeft; }
    CEGUI::Window* GetRotateRight() const { return m_pRotateRight; }

private:
    bool OnThumbReleased(const CEGUI::EventArgs& args);

    CEGUI::Window* m_pNameBox;
    CEGUI::Window* m_pStart;
    CEGUI::Window* m_pQuit;
    CEGUI::Scrollbar* m_pBars[3];
    ALookChooser m_MainLook;
    ALookChooser m_WheelLook;
    bool m_bNameTaken;
    std::string m_LastName;
    mutable std::string m_Name;
    CEGUI::Window* m_pRotateRight;
    CEGUI::Window* m_pRotateLeft;
};
