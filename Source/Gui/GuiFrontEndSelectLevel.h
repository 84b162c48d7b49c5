// The level-choice lobby's full-screen dialog (rules variants, level tiles,
// players, chat, Start, Quit and the computer-player buttons) and the host
// search's dialog (hosts found, Start, Quit). Both are polled by their
// states; every text that comes from a peer is shown with markup off.
#pragma once

#include <cstdint>

#include "Gui/GuiFrontEndLevelList.h"

namespace CEGUI
{
class Listbox;
} // namespace CEGUI

class AGuiFrontEndSelectLevel : public AGuiElement
{
    GIMBREL_CLASS(AGuiFrontEndSelectLevel)
public:
    enum
    {
        MODE_SINGLE = 0,
        MODE_HOST = 1,
        MODE_CLIENT = 2,
    };
    enum
    {
        COMMENT_SYSTEM = 0,
        COMMENT_CHAT = 1,
    };
    static constexpr std::uint32_t kSystemColour = 0xFFFFFF00;
    static constexpr std::uint32_t kChatColour = 0xFF32C832;
    static const char* const kTitleKeys[3];

    explicit AGuiFrontEndSelectLevel(int mode = MODE_SINGLE);
    ~AGuiFrontEndSelectLevel() override;

    void ClearGameTypes();
    void AddGameType(const char* text, int variant);
    // -1 when none is selected.
    int GetSelectedGameType() const;
    // False (selection cleared) when no item has the variant.
    bool SelectGameType(int variant);
    bool SelectFirstGameType();

    void ClearPlayers();
    void AddPlayer(const char* text, std::uint32_t colour);

    void ClearLevels() { m_LevelList.Clear(); }
    void AddLevel(int id, const char* levelName, const char* caption, bool enabled)
    {
        m_LevelList.AddLevel(id, levelName, caption, enabled);
    }
    bool HasLevel(int id) const { return m_LevelList.Has(id); }
    bool SelectLevel(int id) { return m_LevelList.Select(id); }
    bool SelectFirstLevel() { return m_LevelList.SelectFirst(); }
    int GetSelectedLevel() const { return m_LevelList.GetSelected(); }

    // Start is enabled while a level is selected.
    void Update();
    // Start's latch or the level list's double click, with a level selected
    // (both latches cleared).
    bool WasStartClicked();
    bool WasQuitClicked();
    bool WasAddEasyAIClicked();
    bool WasAddMediumAIClicked();
    bool WasAddHardAIClicked();
    bool WasRemoveAIClicked();
    void SetAIButtonsVisible(bool visible);
    void SetStartVisible(bool visible);

    // Off hides the chat and lets the level pane reach down to the bottom of
    // the comment line.
    void SetCommentsEnabled(bool on);
    bool AreCommentsEnabled() const { return m_bCommentsEnabled; }
    // Kind 1: "<sender>: <text>"; else the text. Nothing while comments
    // are off.
    void AddComment(int kind, const char* text, const char* sender);
    // The accepted line, null until Enter on a non-empty line.
    const char* GetComment();
    void ClearComment();

    AGuiFrontEndLevelList& GetLevelList() { return m_LevelList; }
    CEGUI::Window* GetWidget(const char* name) const;

private:
    bool OnCommentAccepted(const CEGUI::EventArgs& args);

    AGuiFrontEndLevelList m_LevelList;
    CEGUI::Listbox* m_pGameTypes;
    CEGUI::Listbox* m_pPlayers;
    CEGUI::Listbox* m_pComments;
    CEGUI::Window* m_pCommentLine;
    CEGUI::Window* m_pStart;
    CEGUI::Window* m_pQuit;
    CEGUI::Window* m_pAIButtons[4];
    bool m_bCommentsEnabled;
    bool m_bCommentEntered;
    std::string m_Comment;
};

class AGuiFrontEndSelectHost : public AGuiElement
{
    GIMBREL_CLASS(AGuiFrontEndSelectHost)
public:
    AGuiFrontEndSelectHost();
    ~AGuiFrontEndSelectHost() override;

    void ClearHosts();
    // Not available: the line is disabled (it can be selected, not joined).
    void AddHost(const char* text, int value, bool available);
    // Start is enabled while an available line is selected.
    void Update(float dt);
    bool WasStartClicked();
    bool WasQuitClicked();
    // The selected line's value; -1 without a selection.
    int GetSelectedHost() const;

    CEGUI::Listbox* GetHostList() const { return m_pHosts; }
    CEGUI::Window* GetStart() const { return m_pStart; }
    CEGUI::Window* GetQuit() const { return m_pQuit; }

private:
    CEGUI::Listbox* m_pHosts;
    CEGUI::Window* m_pStart;
    CEGUI::Window* m_pQuit;
};
