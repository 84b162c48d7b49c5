#include "Player/PlayerInfo.h"

#include "Unit/Unit.h"

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Locale/LocaleManager.h"
#include "Player/Character/CharacterAction.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerRaceInfo.h"
#include "Gimbrel/Random.h"
#include "Root/SystemManager.h"

GIMBREL_REGISTER_CLASS_EX(APlayerInfo, Gimbrel::TObject, GIMBREL_FACTORY(APlayerInfo), 1, 0, nullptr,
                          nullptr)

namespace
{

constexpr float kColourJitter = 0.1f;

float Jitter(float channel)
{
    return Clamp(channel + g_TimeRandom.GetSignedFloat() * kColourJitter, 0.0f, 1.0f);
}

} // namespace

APlayerInfo::APlayerInfo()
    : m_pCharacter(new ACharacterInfo), m_pRaceInfo(new APlayerRaceInfo)
{
}

APlayerInfo::~APlayerInfo()
{
    delete m_pRaceInfo;
    delete m_pCharacter;
}

bool APlayerInfo::ApplyAction(const ACharacterAction& action)
{
    if (!m_pCharacter->ApplyAction(action))
        return false;
    CountUpdate();
    return true;
}

void APlayerInfo::SetPlayerIndex(int index)
{
    m_PlayerIndex = index;
    m_pRaceInfo->SetPlayerIndex(index);
    if (AUnit* vehicle = GetUnit())
        vehicle->SetPlayerIndex(index);
}

void APlayerInfo::SetUnit(AUnit* unit)
{
    m_Vehicle = unit ? unit->GetId() : AUnitId();
    m_Vehicle.SetRemovalFlag(false);
}

AUnit* APlayerInfo::GetUnit() const
{
    return FindUnit(m_Vehicle);
}

void APlayerInfo::SetAIProfile(int index)
{
    m_Profile = index;
    if (index == -1)
        return;
    if (index < 0 || index >= kAIOpponentProfileCount)
    {
        LogWarning("Unknown opponent profile %i\n", index);
        return;
    }
    const AIOpponentProfile& profile = AIOpponentProfileTable[index];
    const char* name = GetLocalisedText(profile.Name);
    m_pCharacter->SetName(name ? name : profile.Name);
    float a, r, g, b;
    UnpackColour(profile.Colour, &a, &r, &g, &b);
    r = Jitter(r);
    g = Jitter(g);
    b = Jitter(b);
    m_pCharacter->SetColour(PackColour(a, r, g, b));
}

void APlayerInfo::UpdateAliveTimer(float dt)
{
    AdvanceAliveTimer(dt, GetUnit() != nullptr);
}

void APlayerInfo::AdvanceAliveTimer(float dt, bool hasVehicle)
{
    if (hasVehicle)
        m_AliveTimer = m_AliveTimer < 0.0f ? 0.0f : m_AliveTimer + dt;
    else
        m_AliveTimer = m_AliveTimer > 0.0f ? 0.0f : m_AliveTimer - dt;
}
