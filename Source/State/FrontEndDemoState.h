// The attract mode and main menu in one: behind the footer menu a real
// arena game of computer players ("arena_demo") runs in a small level built
// from room types at run time.
#pragma once

#include "Platform/Math/D3DXMath.h"
#include "State/FrontEndStates.h"

class AGuiFooterMenu;
class ATitleBanner;
class AWorldWindSound;
class RMLevel;
class RMRoom;

class AFrontEndDemoState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndDemoState)
public:
    static constexpr const char* kRulesVariant = "arena_demo";
    static constexpr int kComputerPlayers = 7;
    static constexpr int kMaxOpponentBonus = 3;
    static constexpr int kArmCount = 4;
    static constexpr int kArmLength = 3;
    static constexpr int kPropModelCount = 9;
    static const char* const kPropModels[kPropModelCount];
    static const D3DXVECTOR3 kCameraPosition;
    static const D3DXVECTOR3 kCameraTarget;
    static constexpr int kMainChoiceCount = 5;
    static constexpr int kExtraChoiceCount = 4;
    static const char* kMainChoices[kMainChoiceCount];
    static const char* kExtraChoices[kExtraChoiceCount];

    // Owns the settings (may be null). Starts the in-process session, the
    // computer players, the rules and the front-end music; the world is
    // built on the first update.
    explicit AFrontEndDemoState(AGameStartSettings* settings = nullptr);
    ~AFrontEndDemoState() override;

    void Update(float dt) override;
    // The client world map's area.
    AMapArea* GetSceneArea() override;

    // Builds the attract level into the server world map (empty content
    // when it cannot be built) and points the attract camera after a build
    // that succeeded.
    void StartAttractWorld();

    // The crossing with four arms of three rooms, props and the two
    // spawners; false (logged) when a room type is missing or a room cannot
    // be made. Draws on g_Random.
    static bool BuildAttractLevel(RMLevel* level, int bonus);
    // The obstruction and sphere spawners near the centre room's middle;
    // their spawn counts grow with the bonus (clamped to 0..3).
    static void AddSpawners(RMLevel* level, RMRoom* centre, int bonus);
    // One or two "model" props on alternating sides of the room's middle.
    static void AddProps(RMLevel* level, RMRoom* room);
    // 7 + the bonus clamped to 0..3.
    static int ComputerPlayerCount(int bonus);

    int GetMenuPage() const { return m_MenuPage; }
    bool IsStarted() const { return m_bStarted; }
    int GetOpponentBonus() const { return m_OpponentBonus; }
    AGuiFooterMenu* GetFooter() const { return m_pFooter; }
    ATitleBanner* GetTitleBanner() const { return m_pTitleBanner; }
    AWorldWindSound* GetWorldWind() const { return m_pWorldWind; }

private:
    // A choice of the page handled (true: the state may be deleted).
    bool HandleMainMenu();
    bool HandleExtraMenu();
    // Ends the attract game: GUI, sound, computer players, worlds, rules
    // and, when asked, the session; music context 2.
    void Leave(bool stopSession);
    void ShowPage(int page);

    ATitleBanner* m_pTitleBanner;
    AGuiFooterMenu* m_pFooter;
    AWorldWindSound* m_pWorldWind;
    int m_MenuPage;
    bool m_bStarted;
    int m_OpponentBonus;
};
