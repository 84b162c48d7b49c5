// The control record: one step's input of a player or a computer driver
// (two stick axes, button bits and a target), sent from a client to the
// server and read by the controllers of the player's unit.
#pragma once

#include <cstdint>

#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitId.h"

namespace Gimbrel
{
class TBitStream;
}

class AUnit;

enum : std::uint32_t
{
    PLAYER_CONTROL_JUMP = 0x1,
    PLAYER_CONTROL_TURN_OVER = 0x2,
    PLAYER_CONTROL_FIRE = 0x8,
    PLAYER_CONTROL_TARGET_POSITION = 0x10,
    PLAYER_CONTROL_TARGET_UNIT = 0x20,
    PLAYER_CONTROL_ENTER_VEHICLE = 0x800,
};

class APlayerControl
{
public:
    // Axes at least this far from the centre (squared) travel.
    static constexpr float kAxisSendThreshold = 0.01f;

    // The target position is left unset.
    APlayerControl() = default;

    // Flags and axes 0; the targets stay.
    void Reset();
    // Null clears both target kinds and the id.
    void SetTargetUnit(AUnit* unit);
    void SetTargetUnitId(AUnitId id);
    // The target position, or the target unit's position seen from the
    // controllable unit's area; false without a target.
    bool GetTargetPosition(AUnit* controllable, D3DXVECTOR3* out) const;

    bool Write(Gimbrel::TBitStream& stream) const;
    // A target ghost id is resolved through the sender's ghost ids.
    bool Read(Gimbrel::TBitStream& stream, int sender);

    bool HasFlag(std::uint32_t flag) const { return (m_Flags & flag) != 0; }

    D3DXVECTOR4 m_TargetPosition;
    float m_AxisX = 0.0f;
    float m_AxisY = 0.0f;
    AUnitId m_TargetUnit;
    std::uint32_t m_Flags = 0;
};
