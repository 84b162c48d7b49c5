/*
 * Plays the medal scene in an otherwise empty world and then returns to the state below. The first
 * update builds the server area and puts up the texts; spheres wait until the client area has
 * content, after which Spawn adds them at a fixed interval. The old and new medals given to the
 * constructor choose the texts, the number of spheres and their types. Spawn also advances the
 * clock that Update checks before it accepts a leave key, so the two seconds count from the
 * client's content and not from the start of the state.
 */
#include "State/CampaignWinState.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Gimbrel/Random.h"
#include "Gui/GuiTitleText.h"
#include "Input/InputManager.h"
#include "Locale/LocaleManager.h"
#include "Physics/PhysicsManager.h"
#include "Render/SkyShader.h"
#include "Root/EventHook.h"
#include "Root/GameState.h"
#include "Root/SystemManager.h"
#include "State/CampaignLobbyState.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CREATABLE(AFrontEndCampaignWinState, AFrontEndBaseState)

const char* const AFrontEndCampaignWinState::kObjectTypes[kTierCount] = {"spheremed", "spherebig", "sphereheavy"};
// The centres of the two spawn zones: zone A at z 10 sends its spheres down, zone B at z -50 sends
// them up.
const D3DXVECTOR3 AFrontEndCampaignWinState::kZoneA(0.0f, 15.0f, 10.0f);
const D3DXVECTOR3 AFrontEndCampaignWinState::kZoneB(0.0f, 15.0f, -50.0f);
const D3DXVECTOR3 AFrontEndCampaignWinState::kSpread(20.0f, 1.0f, 1.0f);
const D3DXVECTOR3 AFrontEndCampaignWinState::kBoundsMin(-100.0f, -10.0f, -200.0f);
const D3DXVECTOR3 AFrontEndCampaignWinState::kBoundsMax(100.0f, 1000.0f, 100.0f);

namespace
{
constexpr int kKeySpace = 57;
constexpr int kKeyEnter = 28;
constexpr int kTitleStyle = 0;
constexpr int kTextStyle = 1;
constexpr float kNoLimit = -1.0f;
constexpr float kTwoPi = 6.2831853f;
} // namespace

// The sphere cap grows with both new medals: stage medal 2 and campaign medal 1 give (2 + 1 + 2) *
// 3 = 15, and no medals still give 6. The tier is the new stage medal less one, so medal 0 yields
// -1, which Spawn clamps to 0.
AFrontEndCampaignWinState::AFrontEndCampaignWinState(int stage, int oldStageMedal, int newStageMedal,
                                                     int oldCampaignMedal, int newCampaignMedal)
    : AFrontEndBaseState(nullptr, true, false), m_bStarted(false), m_Elapsed(0.0f), m_SpawnTimer(0.0f),
      m_pTitleText(new AGuiTitleText()), m_SpawnLimit((newStageMedal + newCampaignMedal + 2) * 3),
      m_ObjectTier(newStageMedal - 1), m_Stage(stage), m_OldStageMedal(oldStageMedal),
      m_NewStageMedal(newStageMedal), m_OldCampaignMedal(oldCampaignMedal), m_NewCampaignMedal(newCampaignMedal)
{
}

AFrontEndCampaignWinState::~AFrontEndCampaignWinState()
{
    delete m_pTitleText;
}

AMapArea* AFrontEndCampaignWinState::GetSceneArea()
{
    return g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
}

void AFrontEndCampaignWinState::Start()
{
    m_bStarted = true;
    if (g_pServerWorldMapManager)
    {
        g_pServerWorldMapManager->CreateMapArea();
        g_pServerWorldMapManager->CreateEmptyContent();
        AMapArea* area = g_pServerWorldMapManager->GetMapArea();
        // The box encloses both spawn zones and leaves room to drift: z runs from -200 to 100
        // around centres at 10 and -50.
        if (AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr)
            graph->SetBounds(ABoundingBox(kBoundsMin, kBoundsMax));
    }
    if (g_pSkyShader)
        g_pSkyShader->ResetSky();
    ShowTexts();
}

void AFrontEndCampaignWinState::ShowTexts()
{
    if (!m_pTitleText)
        return;
    int medal;
    const char* title;
    const char* text;
    const char* third = nullptr;
    // A campaign gain outranks a stage gain, so when both rise only the campaign texts appear. An
    // old medal of 0 picks the first-time texts: campaign 0 to 1 shows campaign_endgame_title, 1
    // to 2 shows campaign_addgame_title.
    if (m_NewCampaignMedal > m_OldCampaignMedal)
    {
        medal = m_NewCampaignMedal;
        title = m_OldCampaignMedal != 0 ? "campaign_addgame_title" : "campaign_endgame_title";
        text = m_OldCampaignMedal != 0 ? "campaign_addgame_text" : "campaign_endgame_text";
        third = "campaign_endgame_objects";
    }
    else
    {
        medal = m_NewStageMedal;
        title = m_OldStageMedal != 0 ? "campaign_addstage_title" : "campaign_endstage_title";
        text = m_OldStageMedal != 0 ? "campaign_addstage_text" : "campaign_endstage_text";
    }
    m_pTitleText->ShowText(0, GetLocalisedText(title), kTitleStyle, kNoLimit, 0);
    char stage[16];
    std::snprintf(stage, sizeof stage, "%i", m_Stage + 1);
    // The copy keeps the rank intact while the next line looks up another text.
    const std::string rank = AFrontEndCampaignLobbyState::MedalText(medal);
    const std::string line = FormatLocalisedText(GetLocalisedText(text), rank.c_str(), stage);
    m_pTitleText->ShowText(1, line.c_str(), kTextStyle, kNoLimit, 0);
    if (third)
        m_pTitleText->ShowText(6, GetLocalisedText(third), kTextStyle, kNoLimit, 0);
}

void AFrontEndCampaignWinState::Spawn(float dt)
{
    m_Elapsed += dt;
    m_SpawnTimer += dt;
    if (m_SpawnTimer < kSpawnInterval)
        return;
    // Reset to zero rather than reduced by the interval, so a long frame yields one sphere and not
    // a burst. The reset also happens when the cap then blocks the spawn.
    m_SpawnTimer = 0.0f;
    AMapArea* area = g_pServerWorldMapManager ? g_pServerWorldMapManager->GetMapArea() : nullptr;
    AMapAreaSection* root = area ? area->GetRootSection() : nullptr;
    if (!root || root->GetUnitCount() >= m_SpawnLimit || !g_pUnitTypeManager || !g_pServerUnitManager)
        return;
    Gimbrel::TRandom& random = g_TimeRandom;
    const bool zoneA = random.GetFloat() < 0.5f;
    // Medal 3 gives tier 2, the last index of kObjectTypes; a higher tier widens the draw to
    // further types.
    const int tier = std::clamp(m_ObjectTier, 0, kTierCount - 1);
    AUnitType* type = g_pUnitTypeManager->FindType(kObjectTypes[random.GetInt(0, tier)]);
    if (!type)
        return;
    const D3DXVECTOR3& centre = zoneA ? kZoneA : kZoneB;
    AUnitCreateData data;
    data.m_Position = centre + D3DXVECTOR3(random.GetSignedFloat() * kSpread.x, random.GetSignedFloat() * kSpread.y,
                                           random.GetSignedFloat() * kSpread.z);
    // The added 0.01 keeps z above zero, so the axis has a length to normalise even if the three
    // draws are zero.
    D3DXVECTOR3 axis(random.GetSignedFloat(), random.GetSignedFloat(), random.GetFloat() + 0.01f);
    D3DXVec3Normalize(&axis, &axis);
    QuatSetAxisAngle(&data.m_Rotation, axis, random.GetFloat() * kTwoPi);
    data.m_pStartSection = root;
    AUnit* unit = g_pServerUnitManager->CreateUnit(type, &data);
    APhysicsObject* object = unit && unit->GetPhysicsObjectCount() > 0 ? unit->GetPhysicsObject(0) : nullptr;
    if (!object || !g_pPhysicsManager)
        return;
    // Without gravity the spheres keep the velocity set below, so those from zone B go on rising.
    g_pPhysicsManager->SetGravityMode(object, false);
    g_pPhysicsManager->SetAngularVelocity(
        object, D3DXVECTOR3(random.GetSignedFloat(), random.GetSignedFloat(), random.GetSignedFloat()));
    // The speed lies between 5 and 15: a draw of 0.5 gives 10, or -10 in zone A.
    float rise = 5.0f + random.GetFloat() * (15.0f - 5.0f);
    if (zoneA)
        rise = -rise;
    g_pPhysicsManager->SetLinearVelocity(
        object, D3DXVECTOR3(random.GetSignedFloat() * 2.0f, random.GetSignedFloat() * 2.0f, rise));
}

bool AFrontEndCampaignWinState::WasLeaveKeyPressed() const
{
    if (!g_pInputManager)
        return false;
    return g_pInputManager->WasKeyPressed(kKeySpace) || g_pInputManager->WasKeyPressed(kKeyEnter) ||
           g_pInputManager->WasKeyPressed(KEY_ESCAPE) || g_pInputManager->WasKeyPressed(MOUSE_LEFT) ||
           g_pInputManager->WasKeyPressed(MOUSE_RIGHT);
}

void AFrontEndCampaignWinState::Update(float dt)
{
    if (!m_bStarted)
        Start();
    AMapArea* clientArea = g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
    if (clientArea && clientArea->HasContent())
        Spawn(dt);
    if (m_pTitleText)
        m_pTitleText->Update(dt);
    if (m_Elapsed > kLeaveAfter && WasLeaveKeyPressed())
    {
        // Nulled after the delete because the destructor deletes the same pointer.
        delete m_pTitleText;
        m_pTitleText = nullptr;
        SendWorldUnloadEvent(this);
        if (g_pServerWorldMapManager)
            g_pServerWorldMapManager->Unload();
        if (g_pClientWorldMapManager)
        {
            g_pClientWorldMapManager->Unload();
            g_pClientWorldMapManager->CreateMapArea();
        }
        PopSelf();
    }
}
