/*
 * Holds the state of one game and turns it into bit-stream deltas and back. Setters change a field
 * and mark its bit in the dirty word; Write sends that word followed by the marked fields, and
 * Read takes them in the same order. The flags decide which optional fields a full send includes.
 * Write does not clear the dirty word: the sender does that once every receiver has been served.
 */
#include "Rules/GameRulesState.h"

#include "Gimbrel/Helpers.h"
#include "Network/NetworkBitStream.h"

GIMBREL_REGISTER_CLASS_EX(AGameRulesState, Gimbrel::TObject, GIMBREL_FACTORY(AGameRulesState), 1, 0,
                          nullptr, nullptr)

namespace
{

void SetBit(std::uint32_t& word, std::uint32_t bit, bool on)
{
    // The mask may hold several bits, which are then set or cleared together.
    word = on ? word | bit : word & ~bit;
}

} // namespace

AGameRulesState::AGameRulesState()
{
    MarkAllDirty();
}

AGameRulesState::~AGameRulesState() = default;

std::uint32_t AGameRulesState::GetFullDirtyMask(std::uint32_t dirty) const
{
    // Optional bits follow their flags both ways, so a marked field whose flag is off is dropped.
    // With only the count and clock-up flags set, a word of 0 becomes 0x103 + 0x004 + 0x008 =
    // 0x10F.
    dirty |= DIRTY_PHASE | DIRTY_FLAGS | DIRTY_RESTART;
    SetBit(dirty, DIRTY_LIMIT, HasFlag(FLAG_LIMIT));
    SetBit(dirty, DIRTY_COUNT, HasFlag(FLAG_SHOW_COUNT));
    SetBit(dirty, DIRTY_CLOCK, HasFlag(FLAG_CLOCK_DOWN) || HasFlag(FLAG_CLOCK_UP));
    SetBit(dirty, DIRTY_LAPS, HasFlag(FLAG_SHOW_LAPS));
    SetBit(dirty, DIRTY_LEADER | DIRTY_RADIUS, HasFlag(FLAG_ELIMINATION));
    return dirty;
}

void AGameRulesState::SetPhase(int phase)
{
    // Only a step into or out of phase 0 counts: 0 to 1 does, 1 to 2 does not. If the phase goes
    // 2, 0, 2 between two sends, the receiver sees the same phase but a count raised by two.
    if ((m_Phase == 0) != (phase == 0))
    {
        ++m_RestartCount;
        m_Dirty |= DIRTY_RESTART;
    }
    m_Phase = phase;
    m_Dirty |= DIRTY_PHASE;
    m_TimeInPhase = 0.0f;
}

void AGameRulesState::RestartPhase()
{
    m_Dirty |= DIRTY_PHASE;
    m_TimeInPhase = 0.0f;
}

void AGameRulesState::SetFlag(int bit, bool on)
{
    // A full mask leaves out the clock and the count while their flags are off, so the receiver
    // may hold old values. Turning such a flag on therefore marks the value as well.
    const bool clockBefore = HasFlag(FLAG_CLOCK_DOWN) || HasFlag(FLAG_CLOCK_UP);
    const bool countBefore = HasFlag(FLAG_SHOW_COUNT);
    SetBit(m_Flags, 1u << bit, on);
    m_Dirty |= DIRTY_FLAGS;
    if (!clockBefore && (HasFlag(FLAG_CLOCK_DOWN) || HasFlag(FLAG_CLOCK_UP)))
        m_Dirty |= DIRTY_CLOCK;
    if (!countBefore && HasFlag(FLAG_SHOW_COUNT))
        m_Dirty |= DIRTY_COUNT;
}

void AGameRulesState::SetClock(float clock)
{
    SetIfChanged(&m_Clock, clock, &m_Dirty, DIRTY_CLOCK);
}

void AGameRulesState::SetLimit(float limit)
{
    SetIfChanged(&m_Limit, limit, &m_Dirty, DIRTY_LIMIT);
}

void AGameRulesState::SetCount(int count)
{
    SetIfChanged(&m_Count, count, &m_Dirty, DIRTY_COUNT);
}

void AGameRulesState::SetTargetLaps(int laps)
{
    SetIfChanged(&m_TargetLaps, laps, &m_Dirty, DIRTY_LAPS);
}

void AGameRulesState::SetLeader(int leader)
{
    SetIfChanged(&m_Leader, leader, &m_Dirty, DIRTY_LEADER);
}

void AGameRulesState::SetRadius(float radius)
{
    SetIfChanged(&m_Radius, radius, &m_Dirty, DIRTY_RADIUS);
}

void AGameRulesState::SetCampaign(int campaignIndex, int levelIndex)
{
    m_CampaignIndex = campaignIndex;
    m_CampaignLevelIndex = levelIndex;
    m_Dirty |= DIRTY_CAMPAIGN;
}

void AGameRulesState::Advance(float dt)
{
    m_TimeInPhase += dt;
    if (!HasFlag(FLAG_CLOCK_RUNNING))
        return;
    // Counting down stops at zero: 0.01 left and a step of 0.016 give 0, not -0.006. Down wins if
    // both direction flags are set.
    if (HasFlag(FLAG_CLOCK_DOWN))
        m_Clock = m_Clock - dt > 0.0f ? m_Clock - dt : 0.0f;
    else if (HasFlag(FLAG_CLOCK_UP))
        m_Clock += dt;
}

void AGameRulesState::ClearFields()
{
    // The restart count is left out so that it keeps growing from game to game; set back to zero,
    // it could repeat a count the receiver already holds.
    m_Flags = 0;
    m_Phase = 0;
    m_TimeInPhase = 0.0f;
    m_Clock = 0.0f;
    m_Limit = 0.0f;
    m_Count = 0;
    m_TargetLaps = -1;
    m_Leader = -1;
    m_Radius = 0.0f;
    m_CampaignIndex = 0;
    m_CampaignLevelIndex = 0;
}

void AGameRulesState::Reset()
{
    ClearFields();
    // Cleared first because the full mask would keep an old campaign bit. With the flags now 0 the
    // word ends up as 0x103: phase, flags and restart count.
    m_Dirty = 0;
    MarkAllDirty();
}

void AGameRulesState::MarkAllDirty()
{
    m_Dirty = GetFullDirtyMask(m_Dirty);
}

bool AGameRulesState::Write(ANetworkBitStream& stream, bool full) const
{
    const std::uint32_t bits = full ? GetFullDirtyMask(m_Dirty) : m_Dirty;
    // The word goes first because it tells the reader which fields follow. Their order is fixed by
    // the code and not by bit value (restart precedes flags), so any change here must be matched
    // in Read.
    stream.WriteUInt16(bits & 0xFFFF);
    if (bits & DIRTY_PHASE)
        stream.WriteUInt8(std::uint32_t(m_Phase));
    if (bits & DIRTY_RESTART)
        stream.WriteInt32(m_RestartCount);
    if (bits & DIRTY_FLAGS)
        stream.WriteUInt16(m_Flags & kMaxFlags);
    if (bits & DIRTY_COUNT)
        stream.WriteUInt8(std::uint32_t(m_Count));
    if (bits & DIRTY_CLOCK)
        stream.WriteFloat32(m_Clock);
    if (bits & DIRTY_LIMIT)
        stream.WriteFloat32(m_Limit);
    // Shifted by one so that -1, no target, fits an unsigned byte as 0; a target of 3 travels as
    // 4. The leader is sent the same way.
    if (bits & DIRTY_LAPS)
        stream.WriteUInt8(std::uint32_t(m_TargetLaps + 1));
    if (bits & DIRTY_LEADER)
        stream.WriteUInt8(std::uint32_t(m_Leader + 1));
    if (bits & DIRTY_RADIUS)
        stream.WriteFloat16(m_Radius, 0.0f, kMaxRadius);
    if (bits & DIRTY_CAMPAIGN)
    {
        stream.WriteUInt16(std::uint32_t(m_CampaignIndex));
        stream.WriteUInt16(std::uint32_t(m_CampaignLevelIndex));
    }
    return !stream.HasOverflowed();
}

bool AGameRulesState::Read(ANetworkBitStream& stream)
{
    std::int32_t bits = 0;
    if (!stream.ReadUInt16ToInt(bits))
        return false;
    std::int32_t value = 0;
    if (bits & DIRTY_PHASE)
    {
        if (!stream.ReadUInt8ToInt(value))
            return false;
        if (value > kMaxPhase)
        {
            stream.MarkFailed();
            return false;
        }
        m_Phase = value;
        // The time itself is not sent; receiving a phase restarts it. That is how RestartPhase
        // reaches a client although the phase number stays the same.
        m_TimeInPhase = 0.0f;
    }
    if ((bits & DIRTY_RESTART) && !stream.ReadInt32(m_RestartCount))
        return false;
    if (bits & DIRTY_FLAGS)
    {
        if (!stream.ReadUInt16ToInt(value))
            return false;
        if (std::uint32_t(value) > kMaxFlags)
        {
            stream.MarkFailed();
            return false;
        }
        m_Flags = std::uint32_t(value);
    }
    if ((bits & DIRTY_COUNT) && !stream.ReadUInt8ToInt(m_Count))
        return false;
    if ((bits & DIRTY_CLOCK) && !stream.ReadFloat32(m_Clock))
        return false;
    if ((bits & DIRTY_LIMIT) && !stream.ReadFloat32(m_Limit))
        return false;
    if (bits & DIRTY_LAPS)
    {
        if (!stream.ReadUInt8ToInt(value))
            return false;
        m_TargetLaps = value - 1;
    }
    if (bits & DIRTY_LEADER)
    {
        if (!stream.ReadUInt8ToInt(value))
            return false;
        m_Leader = value - 1;
    }
    if ((bits & DIRTY_RADIUS) && !stream.ReadFloat16(m_Radius, 0.0f, kMaxRadius))
        return false;
    if (bits & DIRTY_CAMPAIGN)
    {
        // Both numbers are read into locals first, so a stream that ends between them leaves the
        // old pair whole.
        std::int32_t campaign = 0, level = 0;
        if (!stream.ReadUInt16ToInt(campaign) || !stream.ReadUInt16ToInt(level))
            return false;
        m_CampaignIndex = campaign;
        m_CampaignLevelIndex = level;
    }
    return !stream.HasOverflowed();
}
