/*
 * Two modal states that show one GUI element, poll it each tick, store the answer and pop
 * themselves. Each saves the cursor mode and shows the cursor when constructed, and puts the saved
 * mode back when destroyed, so stacked popups must be destroyed in reverse order to end with the
 * right cursor. Scene questions are passed to the state below, which lets a popup over a popup
 * reach the game state underneath.
 */
#include "State/PopupStates.h"

#include "Gui/FrontEndMenus.h"
#include "Gui/GuiManager.h"
#include "Gui/GuiMessageBox.h"
#include "Input/InputManager.h"
#include "Locale/LocaleManager.h"

GIMBREL_REGISTER_CREATABLE(APopupMenuState, AGameState)
GIMBREL_REGISTER_CLASS(AMessageBoxState, AGameState)

namespace
{

const char* Localised(const char* key)
{
    // A key without a text is shown as it is, so the button never gets a null label.
    const char* text = GetLocalisedText(key);
    return text ? text : key;
}

int SwapCursorMode(int mode)
{
    if (!g_pGuiManager)
        return AGuiManager::CURSOR_OVER_GUI;
    const int saved = g_pGuiManager->GetCursorMode();
    g_pGuiManager->SetCursorMode(mode);
    return saved;
}

void RestoreCursorMode(int mode)
{
    if (g_pGuiManager)
        g_pGuiManager->SetCursorMode(mode);
}

AGameState* StateBelow(AGameState* state)
{
    return g_pClientStateManager ? g_pClientStateManager->GetStateBelow(state) : nullptr;
}

struct AMessageBoxChoice
{
    const char* textId;
    int result;
};

// The type passed to AMessageBoxState is the row index into the table of these, so the rows must
// stay in the order of the TYPE_ values.
struct AMessageBoxKind
{
    int count;
    AMessageBoxChoice choices[AMessageBoxState::kMaxChoices];
};

// By type: the choices and what each one answers.
const AMessageBoxKind kMessageBoxKinds[] = {
    {2, {{"yes", AMessageBoxState::RESULT_YES}, {"no", AMessageBoxState::RESULT_NO}}},
    {2, {{"ok", AMessageBoxState::RESULT_OK}, {"cancel", AMessageBoxState::RESULT_CANCEL}}},
    {1, {{"ok", AMessageBoxState::RESULT_OK}}},
};

} // namespace

APopupMenuState::APopupMenuState()
    : m_pMenu(nullptr), m_ItemCount(0), m_ChosenIndex(-1), m_SavedCursorMode(SwapCursorMode(AGuiManager::CURSOR_SHOWN))
{
    m_pMenu = new AGuiElementFrontEndMainMenu();
}

APopupMenuState::~APopupMenuState()
{
    delete m_pMenu;
    RestoreCursorMode(m_SavedCursorMode);
}

void APopupMenuState::SetItems(const char* const* textIds, int count)
{
    m_pMenu->SetChoices(const_cast<const char**>(textIds), count);
    m_pMenu->ArrangeChoices();
    // The menu's own count is used, not the caller's, so Update asks only about buttons that are
    // shown.
    m_ItemCount = m_pMenu->GetShownCount();
}

void APopupMenuState::Update(float)
{
    // Escape is tested first and wins over a click in the same tick; the chosen index then stays
    // -1.
    if (g_pInputManager && g_pInputManager->WasKeyPressed(KEY_ESCAPE))
    {
        PopSelf();
        return;
    }
    for (int i = 0; i < m_ItemCount; ++i)
    {
        if (m_pMenu->WasButtonClicked(i))
        {
            // Stored before the pop, so the state below can read it when it is told of the pop.
            m_ChosenIndex = i;
            PopSelf();
            return;
        }
    }
}

bool APopupMenuState::IsSceneVisible()
{
    AGameState* below = StateBelow(this);
    return below && below->IsSceneVisible();
}

AMapArea* APopupMenuState::GetSceneArea()
{
    AGameState* below = StateBelow(this);
    return below ? below->GetSceneArea() : nullptr;
}

AMessageBoxState::AMessageBoxState(const char* title, const char* text, int type)
    : m_ChoiceCount(0), m_ChoiceResults{RESULT_NONE, RESULT_NONE, RESULT_NONE, RESULT_NONE}, m_Result(RESULT_NONE),
      m_pBox(nullptr), m_SavedCursorMode(SwapCursorMode(AGuiManager::CURSOR_SHOWN))
{
    // Keeps the table lookup in range; the constructor then ends with a null box, which Update and
    // the destructor both accept.
    if (type < 0 || type >= static_cast<int>(sizeof(kMessageBoxKinds) / sizeof(kMessageBoxKinds[0])))
        return;
    const AMessageBoxKind& kind = kMessageBoxKinds[type];
    m_pBox = new AGuiMessageBox();
    m_pBox->Create(title ? title : "", text ? text : "");
    for (int i = 0; i < kind.count; ++i)
    {
        m_pBox->AddChoice(Localised(kind.choices[i].textId));
        // Results are stored in the order the buttons are added, so a clicked index leads straight
        // to its answer: in an ok/cancel box the second button is index 1 and gives RESULT_CANCEL.
        m_ChoiceResults[m_ChoiceCount++] = kind.choices[i].result;
    }
    m_pBox->ArrangeChoices();
}

AMessageBoxState::~AMessageBoxState()
{
    delete m_pBox;
    RestoreCursorMode(m_SavedCursorMode);
}

void AMessageBoxState::Update(float)
{
    if (!m_pBox)
        return;
    const int choice = m_pBox->GetClickedChoice();
    // An index outside the added choices counts as no click and leaves the box open.
    if (choice < 0 || choice >= m_ChoiceCount)
        return;
    m_Result = m_ChoiceResults[choice];
    PopSelf();
}

bool AMessageBoxState::IsSceneVisible()
{
    AGameState* below = StateBelow(this);
    return below && below->IsSceneVisible();
}

AMapArea* AMessageBoxState::GetSceneArea()
{
    AGameState* below = StateBelow(this);
    return below ? below->GetSceneArea() : nullptr;
}
