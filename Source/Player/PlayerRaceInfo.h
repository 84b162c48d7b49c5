// A player's progress in the current game, written by the rules and sent to
// every client as a delta of 14 dirty bits: the fast bits (time, elimination
// meter, power-up time) and the reliable rest.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"

class ANetworkBitStream;
struct AGameResult;

class APlayerRaceInfo : public Gimbrel::TObject
{
    GIMBREL_CLASS(APlayerRaceInfo)
public:
    enum : std::uint32_t
    {
        DIRTY_POSITION = 0x0001,
        DIRTY_TIME = 0x0002,
        DIRTY_ELIMINATION = 0x0004,
        DIRTY_POWERUP_KIND = 0x0008,
        DIRTY_CHARGES = 0x0010,
        DIRTY_POWERUP_TIME = 0x0020,
        DIRTY_RESULT = 0x0040,
        DIRTY_ROOM = 0x0080,
        DIRTY_PREVIOUS_ROOM = 0x0100,
        DIRTY_RESPAWN_ROOM = 0x0200,
        DIRTY_BEFORE_RESPAWN_ROOM = 0x0400,
        DIRTY_CHECKPOINT = 0x0800,
        DIRTY_LAPS = 0x1000,
        DIRTY_LIVES = 0x2000,
        DIRTY_ALL = 0x3FFF,
        DIRTY_FAST = DIRTY_TIME | DIRTY_ELIMINATION | DIRTY_POWERUP_TIME,
    };

    // Result states; the medal of 3..6 is result - 3.
    enum : int
    {
        RESULT_PLAYING = 0,
        RESULT_OUT = 1,
        RESULT_WATCHING = 2,
        RESULT_FINISHED = 3,
        RESULT_BRONZE = 4,
        RESULT_SILVER = 5,
        RESULT_GOLD = 6,
    };

    static constexpr float kMaxPowerUpTime = 100.0f;

    APlayerRaceInfo();
    ~APlayerRaceInfo() override;

    // Each setter marks its field only when the value changes.
    void SetPosition(int position);
    void SetResult(int result);
    void SetRooms(int current, int previous);
    void SetRespawnRooms(int respawn, int before);
    void SetNextCheckpoint(int checkpoint);
    void SetLaps(int laps);
    void SetLives(int lives);
    void SetTime(float time);
    void SetEliminationMeter(float meter);
    void SetPowerUp(int kind, int charges, float time);

    // Every replicated field to its initial value.
    void Reset();
    // The held power-up's time runs down; at 0 without charges it is gone.
    void TickPowerUp(float dt);
    // Takes charges (not below 0) and holds for holdTime; gone when neither
    // time nor charges remain.
    void UsePowerUp(int chargesUsed, float holdTime);

    bool WriteFull(ANetworkBitStream& stream) const;
    bool WriteDirty(ANetworkBitStream& stream) const;
    bool WriteFast(ANetworkBitStream& stream) const;
    // False (and the stream failed) on a short stream, a result above 6 or
    // a power-up kind outside the table; fields read before keep their
    // values. On the client, a power-up gained or grown by the own player
    // plays the pickup sound.
    bool Read(ANetworkBitStream& stream);

    // Valid; the medal of a final result (else left as it was); the rule
    // flags and, with flag 4, the limit of the local player's client rules
    // state; the time and lives.
    void FillGameResult(AGameResult* result) const;

    std::uint32_t GetDirty() const { return m_Dirty; }
    void MarkDirty(std::uint32_t bits) { m_Dirty |= bits & DIRTY_ALL; }
    void ClearDirty() { m_Dirty = 0; }

    void SetPlayerIndex(int index) { m_PlayerIndex = index; }
    int GetPlayerIndex() const { return m_PlayerIndex; }
    int GetPosition() const { return m_Position; }
    int GetResult() const { return m_Result; }
    int GetRoom() const { return m_Room; }
    int GetPreviousRoom() const { return m_PreviousRoom; }
    int GetRespawnRoom() const { return m_RespawnRoom; }
    int GetRoomBeforeRespawnRoom() const { return m_RoomBeforeRespawnRoom; }
    int GetNextCheckpoint() const { return m_NextCheckpoint; }
    int GetLaps() const { return m_Laps; }
    int GetLives() const { return m_Lives; }
    float GetTime() const { return m_Time; }
    float GetEliminationMeter() const { return m_EliminationMeter; }
    int GetPowerUpKind() const { return m_PowerUpKind; }
    int GetCharges() const { return m_Charges; }
    float GetPowerUpTime() const { return m_PowerUpTime; }

private:
    bool Write(ANetworkBitStream& stream, std::uint32_t bits) const;

    std::uint32_t m_Dirty = DIRTY_ALL;
    int m_PlayerIndex = 0;
    int m_Position = 1;
    int m_Result = RESULT_WATCHING;
    int m_Room = 0;
    int m_PreviousRoom = 0;
    int m_RespawnRoom = 0;
    int m_RoomBeforeRespawnRoom = 0;
    int m_NextCheckpoint = 0;
    int m_Laps = 0;
    int m_Lives = 0;
    float m_Time = 0.0f;
    float m_EliminationMeter = 0.0f;
    int m_PowerUpKind = -1;
    int m_Charges = 0;
    float m_PowerUpTime = 0.0f;
};
