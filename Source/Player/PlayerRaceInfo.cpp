/*
 * Keeps one player's race progress and carries it over the network as a 16-bit mask followed by
 * the fields that mask names. Setters store a value and raise its bit in m_Dirty; the three public
 * writers differ in the mask they hand to Write. Writing leaves m_Dirty alone, so the same changes
 * can go to several receivers before ClearDirty. Read takes the fields in Write's order and stores
 * them directly, raising no bits.
 */
#include "Player/PlayerRaceInfo.h"

#include "Gimbrel/Helpers.h"
#include "Network/NetworkBitStream.h"
#include "Player/PlayerManager.h"
#include "Rules/GameResult.h"
#include "Rules/GameRulesManager.h"
#include "Rules/PowerUpTypes.h"
#include "Sound/SoundManager.h"

GIMBREL_REGISTER_CLASS_EX(APlayerRaceInfo, Gimbrel::TObject, GIMBREL_FACTORY(APlayerRaceInfo), 1, 0,
                          nullptr, nullptr)

namespace
{

constexpr const char* kPickupSoundName = "pupickup";

void PlayPickupSound()
{
    if (!g_pSoundManager)
        return;
    ASoundHandle handle;
    g_pSoundManager->GetSoundType(kPickupSoundName)->PlayDefault(handle);
}

// An 8-bit field that travels as value + 1 (so -1 is 0).
std::uint32_t PlusOne(int value)
{
    // Read undoes this with value - 1: kind 4 travels as 5, and 254 is the largest value that
    // fits.
    return std::uint32_t(value + 1);
}

} // namespace

APlayerRaceInfo::APlayerRaceInfo() = default;
APlayerRaceInfo::~APlayerRaceInfo() = default;

void APlayerRaceInfo::SetPosition(int position)
{
    SetIfChanged(&m_Position, position, &m_Dirty, DIRTY_POSITION);
}

void APlayerRaceInfo::SetResult(int result)
{
    SetIfChanged(&m_Result, result, &m_Dirty, DIRTY_RESULT);
}

void APlayerRaceInfo::SetRooms(int current, int previous)
{
    SetIfChanged(&m_Room, current, &m_Dirty, DIRTY_ROOM);
    SetIfChanged(&m_PreviousRoom, previous, &m_Dirty, DIRTY_PREVIOUS_ROOM);
}

void APlayerRaceInfo::SetRespawnRooms(int respawn, int before)
{
    SetIfChanged(&m_RespawnRoom, respawn, &m_Dirty, DIRTY_RESPAWN_ROOM);
    SetIfChanged(&m_RoomBeforeRespawnRoom, before, &m_Dirty, DIRTY_BEFORE_RESPAWN_ROOM);
}

void APlayerRaceInfo::SetNextCheckpoint(int checkpoint)
{
    SetIfChanged(&m_NextCheckpoint, checkpoint, &m_Dirty, DIRTY_CHECKPOINT);
}

void APlayerRaceInfo::SetLaps(int laps)
{
    SetIfChanged(&m_Laps, laps, &m_Dirty, DIRTY_LAPS);
}

void APlayerRaceInfo::SetLives(int lives)
{
    SetIfChanged(&m_Lives, lives, &m_Dirty, DIRTY_LIVES);
}

void APlayerRaceInfo::SetTime(float time)
{
    SetIfChanged(&m_Time, time, &m_Dirty, DIRTY_TIME);
}

void APlayerRaceInfo::SetEliminationMeter(float meter)
{
    SetIfChanged(&m_EliminationMeter, meter, &m_Dirty, DIRTY_ELIMINATION);
}

// Each part has its own bit, so a power-up that merely runs down marks the time, a fast field, and
// leaves kind and charges unsent.
void APlayerRaceInfo::SetPowerUp(int kind, int charges, float time)
{
    SetIfChanged(&m_PowerUpKind, kind, &m_Dirty, DIRTY_POWERUP_KIND);
    SetIfChanged(&m_Charges, charges, &m_Dirty, DIRTY_CHARGES);
    SetIfChanged(&m_PowerUpTime, time, &m_Dirty, DIRTY_POWERUP_TIME);
}

// Goes through the setters instead of assigning, so the fields that differ from a fresh object are
// marked for sending. The player index and bits already raised stay.
void APlayerRaceInfo::Reset()
{
    const APlayerRaceInfo initial;
    SetPosition(initial.m_Position);
    SetResult(initial.m_Result);
    SetRooms(initial.m_Room, initial.m_PreviousRoom);
    SetRespawnRooms(initial.m_RespawnRoom, initial.m_RoomBeforeRespawnRoom);
    SetNextCheckpoint(initial.m_NextCheckpoint);
    SetLaps(initial.m_Laps);
    SetLives(initial.m_Lives);
    SetTime(initial.m_Time);
    SetEliminationMeter(initial.m_EliminationMeter);
    SetPowerUp(initial.m_PowerUpKind, initial.m_Charges, initial.m_PowerUpTime);
}

// With 0.5 left and a dt of 0.7 the time stops at 0: without charges the kind becomes -1, with 2
// charges the kind and both charges stay.
void APlayerRaceInfo::TickPowerUp(float dt)
{
    const float left = m_PowerUpTime - dt > 0.0f ? m_PowerUpTime - dt : 0.0f;
    if (left > 0.0f)
        SetPowerUp(m_PowerUpKind, m_Charges, left);
    else if (m_Charges <= 0)
        SetPowerUp(-1, 0, 0.0f);
    else
        SetPowerUp(m_PowerUpKind, m_Charges, 0.0f);
}

// Using the last charge with a holdTime of 5 keeps the kind with 0 charges and time 5, and
// TickPowerUp removes it when that time is gone. With a holdTime of 0 it goes at once.
void APlayerRaceInfo::UsePowerUp(int chargesUsed, float holdTime)
{
    const int left = m_Charges - chargesUsed;
    if (holdTime <= 0.0f && left <= 0)
        SetPowerUp(-1, 0, 0.0f);
    else
        SetPowerUp(m_PowerUpKind, left > 0 ? left : 0, holdTime);
}

bool APlayerRaceInfo::WriteFull(ANetworkBitStream& stream) const
{
    return Write(stream, DIRTY_ALL);
}

bool APlayerRaceInfo::WriteDirty(ANetworkBitStream& stream) const
{
    return Write(stream, m_Dirty);
}

// With no fast field changed this still writes a zero mask, which Read accepts as no change.
bool APlayerRaceInfo::WriteFast(ANetworkBitStream& stream) const
{
    return Write(stream, m_Dirty & DIRTY_FAST);
}

// Fields carry no tags, so their order and widths must match Read. The order is not that of the
// bit values: DIRTY_TIME is 0x0002 but follows the lives. Mask 0x0003 gives 16 bits of mask, 8 of
// position and 32 of time.
bool APlayerRaceInfo::Write(ANetworkBitStream& stream, std::uint32_t bits) const
{
    bits &= DIRTY_ALL;
    stream.WriteUInt16(bits);
    if (bits & DIRTY_POSITION)
        stream.WriteUInt8(m_Position < 0 ? 255u : std::uint32_t(m_Position));
    if (bits & DIRTY_RESULT)
        stream.WriteUInt8(std::uint32_t(m_Result));
    // Rooms are read back as signed 16-bit values, so -1 travels as 65535 and returns as -1.
    if (bits & DIRTY_ROOM)
        stream.WriteUInt16(std::uint32_t(m_Room));
    if (bits & DIRTY_PREVIOUS_ROOM)
        stream.WriteUInt16(std::uint32_t(m_PreviousRoom));
    if (bits & DIRTY_RESPAWN_ROOM)
        stream.WriteUInt16(std::uint32_t(m_RespawnRoom));
    if (bits & DIRTY_BEFORE_RESPAWN_ROOM)
        stream.WriteUInt16(std::uint32_t(m_RoomBeforeRespawnRoom));
    if (bits & DIRTY_CHECKPOINT)
        stream.WriteUInt8(PlusOne(m_NextCheckpoint));
    if (bits & DIRTY_LAPS)
        stream.WriteUInt8(std::uint32_t(m_Laps));
    if (bits & DIRTY_LIVES)
        stream.WriteUInt8(std::uint32_t(m_Lives));
    if (bits & DIRTY_TIME)
        stream.WriteFloat32(m_Time);
    // Squeezed into 8 bits over 0..1, so precision is lost; Read has to pass the same range.
    if (bits & DIRTY_ELIMINATION)
        stream.WriteFloat8(m_EliminationMeter, 0.0f, 1.0f);
    if (bits & DIRTY_POWERUP_KIND)
        stream.WriteUInt8(PlusOne(m_PowerUpKind));
    if (bits & DIRTY_CHARGES)
        stream.WriteUInt8(std::uint32_t(m_Charges));
    if (bits & DIRTY_POWERUP_TIME)
        stream.WriteFloat16(m_PowerUpTime, 0.0f, kMaxPowerUpTime);
    return !stream.HasOverflowed();
}

namespace
{

bool ReadRoom(ANetworkBitStream& stream, int& room)
{
    std::int16_t value = 0;
    if (!stream.ReadInt16(value))
        return false;
    room = value;
    return true;
}

} // namespace

bool APlayerRaceInfo::Read(ANetworkBitStream& stream)
{
    // Saved before the fields are overwritten, for the pickup test at the end.
    const int oldKind = m_PowerUpKind;
    const int oldCharges = m_Charges;
    const float oldTime = m_PowerUpTime;

    std::int32_t bits = 0;
    if (!stream.ReadUInt16ToInt(bits))
        return false;
    bits &= DIRTY_ALL;
    std::int32_t value = 0;
    if (bits & DIRTY_POSITION)
    {
        if (!stream.ReadUInt8ToInt(value))
            return false;
        m_Position = value == 255 ? -1 : value;
    }
    if (bits & DIRTY_RESULT)
    {
        if (!stream.ReadUInt8ToInt(value))
            return false;
        // A value past the last state fails the stream before m_Result is touched.
        if (value > RESULT_GOLD)
        {
            stream.MarkFailed();
            return false;
        }
        m_Result = value;
    }
    if ((bits & DIRTY_ROOM) && !ReadRoom(stream, m_Room))
        return false;
    if ((bits & DIRTY_PREVIOUS_ROOM) && !ReadRoom(stream, m_PreviousRoom))
        return false;
    if ((bits & DIRTY_RESPAWN_ROOM) && !ReadRoom(stream, m_RespawnRoom))
        return false;
    if ((bits & DIRTY_BEFORE_RESPAWN_ROOM) && !ReadRoom(stream, m_RoomBeforeRespawnRoom))
        return false;
    if (bits & DIRTY_CHECKPOINT)
    {
        if (!stream.ReadUInt8ToInt(value))
            return false;
        m_NextCheckpoint = value - 1;
    }
    if ((bits & DIRTY_LAPS) && !stream.ReadUInt8ToInt(m_Laps))
        return false;
    if ((bits & DIRTY_LIVES) && !stream.ReadUInt8ToInt(m_Lives))
        return false;
    if ((bits & DIRTY_TIME) && !stream.ReadFloat32(m_Time))
        return false;
    if ((bits & DIRTY_ELIMINATION) && !stream.ReadFloat8(m_EliminationMeter, 0.0f, 1.0f))
        return false;
    if (bits & DIRTY_POWERUP_KIND)
    {
        if (!stream.ReadUInt8ToInt(value))
            return false;
        // 0 means no power-up, so POWERUP_TYPE_COUNT itself is still valid here and becomes the
        // last kind.
        if (value > POWERUP_TYPE_COUNT)
        {
            stream.MarkFailed();
            return false;
        }
        m_PowerUpKind = value - 1;
    }
    if ((bits & DIRTY_CHARGES) && !stream.ReadUInt8ToInt(m_Charges))
        return false;
    if ((bits & DIRTY_POWERUP_TIME) &&
        !stream.ReadFloat16(m_PowerUpTime, 0.0f, kMaxPowerUpTime))
        return false;
    if (stream.HasOverflowed())
        return false;

    // A new kind, more time or more charges counts as a pickup. Time falling from 4.0 to 3.9 stays
    // silent, while charges going from 1 to 2 play the sound. A failed read returns earlier and
    // plays nothing.
    if (m_PowerUpKind != -1 && IsOwnClientPlayer(m_PlayerIndex) &&
        (m_PowerUpKind != oldKind || m_PowerUpTime > oldTime || m_Charges > oldCharges))
        PlayPickupSound();
    return true;
}

void APlayerRaceInfo::FillGameResult(AGameResult* result) const
{
    result->m_bValid = true;
    // Finished gives 0 and gold gives 3.
    if (m_Result >= RESULT_FINISHED && m_Result <= RESULT_GOLD)
        result->m_Medal = m_Result - RESULT_FINISHED;
    const AGameRulesState* state =
        g_pClientGameRulesManager ? g_pClientGameRulesManager->GetState(GetLocalPlayerTable()) : nullptr;
    // Without a client rules state the flags and limit in the result keep their earlier values,
    // but time and lives are still filled in below.
    if (state)
    {
        result->m_RuleFlags = int(state->GetFlags());
        if (state->HasFlag(AGameRulesState::FLAG_LIMIT))
            result->m_Limit = state->GetLimit();
    }
    result->m_Time = m_Time;
    result->m_Count = m_Lives;
}
