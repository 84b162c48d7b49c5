// Modal client states pushed above the current one: the in-game popup menu
// and the message box. Each shows one GUI element, waits for a choice and
// pops itself; the scene stays what the state below shows.
#pragma once

#include "Root/GameState.h"

class AGuiElementFrontEndMainMenu;
class AGuiMessageBox;

class APopupMenuState : public AGameState
{
    GIMBREL_CLASS(APopupMenuState)
public:
    APopupMenuState();
    ~APopupMenuState() override;

    // Locale keys of the items, shown and arranged at once.
    void SetItems(const char* const* textIds, int count);
    // The clicked item, -1 when closed with Escape (or still open).
    int GetChosenIndex() const { return m_ChosenIndex; }
    AGuiElementFrontEndMainMenu* GetMenu() const { return m_pMenu; }

    void Update(float dt) override;
    bool IsSceneVisible() override;
    AMapArea* GetSceneArea() override;

private:
    AGuiElementFrontEndMainMenu* m_pMenu;
    int m_ItemCount;
    int m_ChosenIndex;
    int m_SavedCursorMode;
};

class AMessageBoxState : public AGameState
{
    GIMBREL_CLASS(AMessageBoxState)
public:
    enum
    {
        TYPE_YES_NO = 0,
        TYPE_OK_CANCEL = 1,
        TYPE_OK = 2,
    };
    enum
    {
        RESULT_NONE = -1,
        RESULT_YES = 0,
        RESULT_NO = 1,
        RESULT_OK = 2,
        RESULT_CANCEL = 3,
    };
    static constexpr int kMaxChoices = 4;

    // The texts are shown as given (callers localise them); a type outside
    // the three makes no box and the state waits for ever.
    AMessageBoxState(const char* title, const char* text, int type);
    ~AMessageBoxState() override;

    // "yes" or "ok" was clicked; read once the box has popped.
    bool IsAffirmative() const { return m_Result == RESULT_YES || m_Result == RESULT_OK; }
    int GetResult() const { return m_Result; }
    AGuiMessageBox* GetBox() const { return m_pBox; }

    void Update(float dt) override;
    bool IsSceneVisible() override;
    AMapArea* GetSceneArea() override;

private:
    int m_ChoiceCount;
    int m_ChoiceResults[kMaxChoices];
    int m_Result;
    AGuiMessageBox* m_pBox;
    int m_SavedCursorMode;
};
