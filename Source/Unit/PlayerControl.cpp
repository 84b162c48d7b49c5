/*
 * Holds one player's control input as flags, two axes and a target, and packs it into a bit
 * stream. The target is either a position or a unit, chosen by two flags. Write leaves out what
 * the flags and axes do not call for, and Read takes the same fields in the same order. Read
 * resolves a unit target through the server's unit manager for the sending player.
 */
#include "Unit/PlayerControl.h"

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Geometry.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"

namespace
{

// The head byte holds six flag bits, then bit 6 for a second flag byte and bit 7 for axes. Flags
// 0x45 go out as 0x45 and then 0x01; the two bytes carry 14 flag bits.
constexpr std::uint32_t kHeadFlagBits = 0x3f;
constexpr std::uint8_t kHeadSecondByte = 0x40;
constexpr std::uint8_t kHeadAxes = 0x80;
constexpr int kSecondByteShift = 6;

bool AxesTravel(float x, float y)
{
    // Compares the squared length, so no root is needed. Axes at or below the threshold are not
    // sent and arrive as 0.
    return x * x + y * y > APlayerControl::kAxisSendThreshold;
}

} // namespace

void APlayerControl::Reset()
{
    m_Flags = 0;
    m_AxisX = 0.0f;
    m_AxisY = 0.0f;
}

void APlayerControl::SetTargetUnit(AUnit* unit)
{
    // The two target flags exclude each other, so the position flag goes even when a null unit
    // clears the target.
    m_Flags &= ~PLAYER_CONTROL_TARGET_POSITION;
    if (unit)
    {
        m_Flags |= PLAYER_CONTROL_TARGET_UNIT;
        m_TargetUnit = unit->GetId();
    }
    else
    {
        m_Flags &= ~PLAYER_CONTROL_TARGET_UNIT;
        m_TargetUnit.Clear();
    }
}

void APlayerControl::SetTargetUnitId(AUnitId id)
{
    m_Flags = (m_Flags & ~PLAYER_CONTROL_TARGET_POSITION) | PLAYER_CONTROL_TARGET_UNIT;
    m_TargetUnit = id;
}

bool APlayerControl::GetTargetPosition(AUnit* controllable, D3DXVECTOR3* out) const
{
    // A position wins over a unit. A unit that can no longer be found gives false.
    if (HasFlag(PLAYER_CONTROL_TARGET_POSITION))
    {
        *out = D3DXVECTOR3(m_TargetPosition.x, m_TargetPosition.y, m_TargetPosition.z);
        return true;
    }
    if (!HasFlag(PLAYER_CONTROL_TARGET_UNIT))
        return false;
    AUnit* target = FindUnit(m_TargetUnit);
    ABoundingSphere sphere;
    if (!target || !GetUnitPositionRelative(target, controllable, &sphere))
        return false;
    *out = sphere.Centre;
    return true;
}

bool APlayerControl::Write(Gimbrel::TBitStream& stream) const
{
    const bool axes = AxesTravel(m_AxisX, m_AxisY);
    std::uint32_t head = m_Flags < 64 ? m_Flags : ((m_Flags & kHeadFlagBits) | kHeadSecondByte);
    if (axes)
        head |= kHeadAxes;
    stream.WriteUInt8(head);
    if (m_Flags >= 64)
        stream.WriteUInt8(m_Flags >> kSecondByteShift);
    if (axes)
    {
        stream.WriteFloat8(m_AxisX, -1.0f, 1.0f);
        stream.WriteFloat8(m_AxisY, -1.0f, 1.0f);
    }
    if (HasFlag(PLAYER_CONTROL_TARGET_POSITION))
        Gimbrel::WriteNetVector(stream, D3DXVECTOR3(m_TargetPosition.x, m_TargetPosition.y, m_TargetPosition.z));
    else if (HasFlag(PLAYER_CONTROL_TARGET_UNIT))
        stream.WriteInt32(std::int32_t(m_TargetUnit.GetValue()));
    return !stream.HasOverflowed();
}

bool APlayerControl::Read(Gimbrel::TBitStream& stream, int sender)
{
    std::uint8_t head = 0;
    stream.ReadUInt8(head);
    m_Flags = head & kHeadFlagBits;
    if (head & kHeadSecondByte)
    {
        std::uint8_t second = 0;
        stream.ReadUInt8(second);
        m_Flags |= std::uint32_t(second) << kSecondByteShift;
    }
    m_AxisX = 0.0f;
    m_AxisY = 0.0f;
    if (head & kHeadAxes)
    {
        stream.ReadFloat8(m_AxisX, -1.0f, 1.0f);
        stream.ReadFloat8(m_AxisY, -1.0f, 1.0f);
    }
    if (HasFlag(PLAYER_CONTROL_TARGET_POSITION))
    {
        D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
        Gimbrel::ReadNetVector(stream, position);
        m_TargetPosition = D3DXVECTOR4(position.x, position.y, position.z, 0.0f);
    }
    else if (HasFlag(PLAYER_CONTROL_TARGET_UNIT))
    {
        std::int32_t value = 0;
        stream.ReadInt32(value);
        AUnit* unit = g_pServerUnitManager && !stream.HasOverflowed()
                          ? g_pServerUnitManager->GetPlayerGhostUnit(sender, AUnitId(std::uint32_t(value)))
                          : nullptr;
        if (unit)
            SetTargetUnit(unit);
        else
        {
            // An id that does not resolve drops the target but not the rest of the input; its bits
            // have been read by then, so the stream stays in step.
            m_Flags &= ~(PLAYER_CONTROL_TARGET_POSITION | PLAYER_CONTROL_TARGET_UNIT);
            m_TargetUnit.Clear();
        }
    }
    return !stream.HasOverflowed();
}
