// The whole headless game for the character and campaign screens: the GUI
// on the library's null renderer, the camera, character, campaign and level
// list managers, the campaigns of the folder and the free puzzles loaded.
#pragma once

#include <filesystem>

#include "Gui/GuiManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Player/CampaignManager.h"
#include "Root/GameState.h"
#include "Root/LevelList.h"
#include "Support/HeadlessGame.h"

class CampaignGame : public TestSupport::HeadlessSystem
{
public:
    explicit CampaignGame(const std::filesystem::path& folder)
        : HeadlessSystem(folder.c_str(), {"AGuiManager", "ACameraManager", "ACharacterManager", "ACampaignManager",
                                          "ALevelListManager"})
    {
        g_pGuiManager->Start(Platform::CreateNullGuiRenderer(1024.0f, 768.0f), &Platform::DestroyNullGuiRenderer);
        g_pLevelListManager->FinishPendingParses();
        g_pCampaignManager->LoadCampaigns();
        g_pCampaignManager->BuildFreePuzzleCampaign();
    }
    AGameState* Top() const { return g_pClientStateManager->GetTopState(); }
    template <class T> T* TopAs() const
    {
        AGameState* top = Top();
        return top && top->IsKindOf(T::StaticClassInfo()) ? static_cast<T*>(top) : nullptr;
    }
    void Press(int key)
    {
        Input().SetKey(key, true);
        Step();
        Input().SetKey(key, false);
        Step();
    }
};
