// Unit ids: one 32-bit word naming a unit across the network.
//
//     bits 0-20   index: slot in the owning unit map
//     bits 21-28  serial: 1..255 for a live id, 0 for no id
//     bits 29-30  side (see EUnitSide)
//     bit  31     removal: on a unit's own id, the unit is marked for
//                 removal; in ghost packets a per-packet flag
#pragma once

#include <cstdint>

enum EUnitSide : int
{
    UNIT_SIDE_CLIENT = 0,   // a client unit: ghost of a server unit, or made on the client
    UNIT_SIDE_SERVER = 1,   // a server unit
    UNIT_SIDE_GHOST_ID = 2, // a server unit's ghost id for one player
    UNIT_SIDE_PLAYBACK = 3, // client ghost of a demo being played back
};

struct AUnitId
{
    static constexpr std::uint32_t kIndexMask = 0x1FFFFFu;
    static constexpr int kSerialShift = 21;
    static constexpr std::uint32_t kSerialMask = 0xFFu;
    static constexpr int kSideShift = 29;
    static constexpr std::uint32_t kSideMask = 0x3u;
    static constexpr std::uint32_t kRemovalBit = 0x80000000u;

    std::uint32_t m_Value = 0;

    constexpr AUnitId() = default;
    explicit constexpr AUnitId(std::uint32_t value) : m_Value(value) {}

    // Callers keep each field in range.
    void Set(int side, int serial, int index, bool removal)
    {
        m_Value = (std::uint32_t(index) & kIndexMask) |
                  ((std::uint32_t(serial) & kSerialMask) << kSerialShift) |
                  ((std::uint32_t(side) & kSideMask) << kSideShift) | (removal ? kRemovalBit : 0u);
    }
    void SetSide(int side)
    {
        m_Value = (m_Value & ~(kSideMask << kSideShift)) | ((std::uint32_t(side) & kSideMask) << kSideShift);
    }
    // Side 0: the form in which the client knows a ghost.
    void ClearSide() { SetSide(UNIT_SIDE_CLIENT); }
    void SetRemovalFlag(bool removal) { m_Value = removal ? (m_Value | kRemovalBit) : (m_Value & ~kRemovalBit); }
    void Clear() { m_Value = 0; }

    int GetIndex() const { return int(m_Value & kIndexMask); }
    int GetSerial() const { return int((m_Value >> kSerialShift) & kSerialMask); }
    int GetSide() const { return int((m_Value >> kSideShift) & kSideMask); }
    bool HasRemovalFlag() const { return (m_Value & kRemovalBit) != 0; }
    // A serial of 0 means no id.
    bool HasSerial() const { return GetSerial() != 0; }
    std::uint32_t GetValue() const { return m_Value; }
    // Equal in every bit but the removal flag.
    bool IsSameUnit(AUnitId other) const { return ((m_Value ^ other.m_Value) & ~kRemovalBit) == 0; }

    bool operator==(const AUnitId&) const = default;
};

// serial + 1, and 1 after 255 (never 0).
constexpr int NextSerial(int serial)
{
    return serial >= 255 ? 1 : serial + 1;
}
