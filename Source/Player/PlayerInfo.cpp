/*
 * Joins a player's character, race info and vehicle, and turns changes to them into network
 * records. Setters and actions change the parts; the dirty bits of the character and race info
 * then decide whether a reliable or a fast record is due, and ClearDirty ends that cycle once the
 * record is out. Write and Read must agree on the order, character before race info, and on
 * whether the character is there at all.
 */
#include "Player/PlayerInfo.h"

#include "Unit/Unit.h"

#include "Gimbrel/Helpers.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkPacket.h"
#include "Gimbrel/Log.h"
#include "Locale/LocaleManager.h"
#include "Player/Character/CharacterAction.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerRaceInfo.h"
#include "Gimbrel/Random.h"
#include "Inventory/InventoryItem.h"
#include "Inventory/ItemGenerator.h"
#include "Root/SystemManager.h"

GIMBREL_REGISTER_CLASS_EX(APlayerInfo, Gimbrel::TObject, GIMBREL_FACTORY(APlayerInfo), 1, 0, nullptr,
                          nullptr)

namespace
{

constexpr float kColourJitter = 0.1f;

// The clamp makes the shift one-sided near the ends: a channel of 0.05 lands in 0..0.15, not
// -0.05..0.15.
float Jitter(float channel)
{
    return Clamp(channel + g_TimeRandom.GetSignedFloat() * kColourJitter, 0.0f, 1.0f);
}

} // namespace

APlayerInfo::APlayerInfo()
    : m_pCharacter(new ACharacterInfo), m_pRaceInfo(new APlayerRaceInfo)
{
}

// Both parts are owned here, which is why the class cannot be copied. The vehicle is known by id
// and is left alone.
APlayerInfo::~APlayerInfo()
{
    delete m_pRaceInfo;
    delete m_pCharacter;
}

bool APlayerInfo::ApplyAction(const ACharacterAction& action)
{
    // The held item falls into the world beside the player's vehicle; with
    // no vehicle (or no world to drop into) it stays in hand.
    if (!m_pCharacter->CanApplyAction(action))
        return false;
    // Looked up and checked before the character changes, so a refused drop leaves the item in
    // hand.
    AUnit* vehicle = action.Kind == ACharacterAction::KIND_DROP ? GetUnit() : nullptr;
    if (action.Kind == ACharacterAction::KIND_DROP && (!vehicle || !g_pItemGenerator))
    {
        LogWarning("Player %i cannot drop the held item: no vehicle\n", m_PlayerIndex);
        return false;
    }
    if (!m_pCharacter->ApplyAction(action))
        return false;
    // The item is taken from the character after its own ApplyAction has succeeded, then handed to
    // the generator with the vehicle it falls beside.
    if (action.Kind == ACharacterAction::KIND_DROP)
        g_pItemGenerator->GiveItem(m_pCharacter->TakeHeldItem(), vehicle);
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
    // The flag is cleared in this copy of the id, not in the unit's own. A null unit stores a
    // default id.
    m_Vehicle = unit ? unit->GetId() : AUnitId();
    m_Vehicle.SetRemovalFlag(false);
}

AUnit* APlayerInfo::GetUnit() const
{
    return FindUnit(m_Vehicle);
}

void APlayerInfo::SetAIProfile(int index)
{
    // With -1 the character keeps the name and colour it has.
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
    // Without a text for the key, the key itself becomes the name.
    m_pCharacter->SetName(name ? name : profile.Name);
    float a, r, g, b;
    // Alpha passes through unchanged; the other three channels are shifted independently, so the
    // hue can move as well as the brightness.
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

// The sign tells which state is being timed, and a change of state restarts at 0, dropping that
// step's dt. At -3.0 with a vehicle and dt 0.1 the timer goes to 0, then 0.1, 0.2; once the
// vehicle is gone it goes to 0, then -0.1.
void APlayerInfo::AdvanceAliveTimer(float dt, bool hasVehicle)
{
    if (hasVehicle)
        m_AliveTimer = m_AliveTimer < 0.0f ? 0.0f : m_AliveTimer + dt;
    else
        m_AliveTimer = m_AliveTimer > 0.0f ? 0.0f : m_AliveTimer - dt;
}

bool APlayerInfo::Write(ANetworkBitStream& stream, bool full, bool withCampaignProgress) const
{
    // The second argument of WriteDirty names groups to leave out. The value returned is that of
    // the race info, which is written last.
    if (full)
        m_pCharacter->WriteAll(stream, withCampaignProgress);
    else
        m_pCharacter->WriteDirty(stream, withCampaignProgress ? 0u : std::uint32_t(ACharacterInfo::GROUP_CAMPAIGN_PROGRESS));
    return full ? m_pRaceInfo->WriteFull(stream) : m_pRaceInfo->WriteDirty(stream);
}

bool APlayerInfo::WriteFast(ANetworkBitStream& stream) const
{
    return m_pRaceInfo->WriteFast(stream);
}

// The flag has to match the form that was sent: with it wrong, character bytes would be read as
// race info or the reverse. A failed character stops the read before the race info.
bool APlayerInfo::Read(ANetworkBitStream& stream, bool guaranteed)
{
    if (guaranteed && !m_pCharacter->Read(stream))
        return false;
    if (!m_pRaceInfo->Read(stream))
        return false;
    CountUpdate();
    return true;
}

bool APlayerInfo::ReadCharacter(ANetworkBitStream& stream, int packetType)
{
    // Nothing of a refused record is kept; a client's character never
    // carries campaign progress.
    ACharacterInfo read(*m_pCharacter);
    int nameChanges = 0;
    if (!read.Read(stream, ACharacterInfo::GROUP_CAMPAIGN_PROGRESS, &nameChanges))
        return false;
    if (!PacketEndFollows(stream, packetType))
        return true; // the end check drops it
    // Told once for each name the player's client sends that way.
    if (nameChanges == 0)
        m_ToldName.clear();
    else if (m_ToldName != read.GetName())
    {
        m_ToldName = read.GetName();
        const bool both = nameChanges == (ACharacterInfo::NAME_NOT_UTF8 | ACharacterInfo::NAME_CUT_AT_LINE_BREAK);
        LogWarning("The name of player slot %i is shown as '%s': %s%s%s\n", m_PlayerIndex, m_ToldName.c_str(),
                   (nameChanges & ACharacterInfo::NAME_NOT_UTF8) ? "bytes that are not UTF-8 replaced" : "",
                   both ? ", " : "", (nameChanges & ACharacterInfo::NAME_CUT_AT_LINE_BREAK) ? "cut at a line break" : "");
    }
    *m_pCharacter = read;
    // This makes HasReliableChanges true, so the server's next run sends the character to the
    // humans.
    m_pCharacter->MarkAllDirty();
    CountUpdate();
    return true;
}

bool APlayerInfo::HasReliableChanges() const
{
    // Campaign progress is masked out because the server's updates are written without it;
    // counting it would call for records that lack the change.
    return (m_pCharacter->GetDirty() & ~ACharacterInfo::GROUP_CAMPAIGN_PROGRESS) != 0 ||
           (m_pRaceInfo->GetDirty() & ~APlayerRaceInfo::DIRTY_FAST) != 0;
}

bool APlayerInfo::HasFastChanges() const
{
    return (m_pRaceInfo->GetDirty() & APlayerRaceInfo::DIRTY_FAST) != 0;
}

void APlayerInfo::ClearDirty()
{
    m_pCharacter->ClearDirty();
    m_pRaceInfo->ClearDirty();
}
