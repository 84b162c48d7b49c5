// Computer drivers: the AI type data names the driver class of a unit type
// and makes a driver for each computer-driven unit of the type. The jeep
// driver routes over the room graph (checkpoint routes in races, weighted
// random choice elsewhere), steers through each room's AI nodes, sidesteps
// small static obstacles, reverses when stuck, asks to right itself when
// overturned, gives up when stuck for long and fires held missiles at
// random. Server side only.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitTypeData.h"

struct AMapAINode;
class AMapRoomGraph;
class AMapRoomNode;
class APlayerControl;
class ASVUnitControllable;
class AUnit;
class AUnitAITypeData;

class AUnitAI : public Gimbrel::TObject
{
    GIMBREL_CLASS(AUnitAI)
public:
    AUnitAI() = default;
    ~AUnitAI() override = default;

    // False: the driver cannot run and is dropped.
    virtual bool Start() { return true; }
    virtual void Update(float) {}

    ASVUnitControllable* GetUnit() const { return m_pUnit; }
    AUnitAITypeData* GetTypeData() const { return m_pTypeData; }
    void Attach(ASVUnitControllable* unit, AUnitAITypeData* data)
    {
        m_pUnit = unit;
        m_pTypeData = data;
    }

protected:
    ASVUnitControllable* m_pUnit = nullptr;
    AUnitAITypeData* m_pTypeData = nullptr;
};

class AUnitAITypeData : public AUnitTypeData
{
    GIMBREL_CLASS(AUnitAITypeData)
public:
    static constexpr int kClassNameSize = 101;

    // "Class": a class derived from AUnitAI; a missing or unknown one leaves
    // the type without a driver (a warning, not a failure).
    bool Load(Gimbrel::TXmlReader& reader) override;
    // A started driver of the class for the unit; null without a class or
    // when it does not start.
    AUnitAI* CreateAI(ASVUnitControllable* unit);

    Gimbrel::TClassInfo* GetAIClass() const { return m_pAIClass; }

private:
    Gimbrel::TClassInfo* m_pAIClass = nullptr;
};

// The room-to-room part of a driver: which room comes next, which AI node
// of the room to head for, and the direction that gives.
class AUnitAINodeHelper : public Gimbrel::TObject
{
    GIMBREL_CLASS(AUnitAINodeHelper)
public:
    static constexpr float kFacingBlend = 0.5f;
    static constexpr float kArenaFacingBlend = 1.0f;
    // A node beside or behind the driver counts as reached up to this
    // multiple of its radius.
    static constexpr float kPassedReachFactor = 5.0f;
    static constexpr float kFarSpeedFactor = 0.5f;
    // Reach-and-advance rounds in one update: a look-ahead node that stays
    // in reach is otherwise taken and picked again without end.
    static constexpr int kMaxAdvancesPerUpdate = 64;

    AUnitAINodeHelper() = default;
    ~AUnitAINodeHelper() override = default;

    // A linked room of room chosen at random, rooms that lead on to more
    // choices weighted up (g_Random); null without links.
    static AMapRoomNode* PickNextRoom(AMapRoomNode* room, AMapRoomNode* previous);
    // The weight PickNextRoom gives the link's target.
    static float GetNextRoomWeight(const AMapRoomNode* room, const AMapRoomNode* previous,
                                   const AMapRoomNode* target);
    // 1.0 up to distance r squared, 0.5 from r on, linear between (so for
    // radii above 1: 1.0 up to r squared, 0.5 beyond).
    static float GetSpeedFactor(float distance, float radius);

    void Start(ASVUnitControllable* unit);
    // Follows the player's current room: on entering a new room the rooms
    // shift and the next ones are chosen. Leaves everything as it is
    // without a room graph, player, race info or a valid room index.
    void UpdateRoute();
    // The steering direction and speed factor for this step.
    void Update(float dt);
    // The next node of the room's stages, else a look-ahead node in the
    // next room; returns the new target, null for none.
    const AMapAINode* AdvanceAINode();

    const D3DXVECTOR3& GetSteeringDirection() const { return m_SteeringDirection; }
    float GetSpeedFactor() const { return m_SpeedFactor; }
    // The target node's distance and radius (0, 0 without a target), and
    // the turn the route takes there (radians, across the ground): from
    // the way to the node onto the way to the room after it.
    float GetTargetDistance() const { return m_TargetDistance; }
    float GetTargetRadius() const { return m_TargetRadius; }
    float GetTurnAtTarget() const { return m_TurnAtTarget; }
    ASVUnitControllable* GetUnit() const { return m_pUnit; }
    AMapRoomNode* GetPreviousRoom() const { return m_pPreviousRoom; }
    AMapRoomNode* GetCurrentRoom() const { return m_pCurrentRoom; }
    AMapRoomNode* GetNextRoom() const { return m_pNextRoom; }
    AMapRoomNode* GetRoomAfterNext() const { return m_pRoomAfterNext; }
    const AMapAINode* GetCurrentAINode() const { return m_pCurrentAINode; }
    const AMapAINode* GetLookAheadAINode() const { return m_pLookAheadAINode; }
    int GetStage() const { return m_Stage; }
    int GetHighestStage() const { return m_HighestStage; }
    bool GetJumpRequest() const { return m_JumpRequest != 0; }
    bool IsInsideCurrentRoom() const { return m_InsideCurrentRoom != 0; }
    bool IsStopped() const { return m_Stop != 0; }
    float GetFacingBlend() const { return m_FacingBlend; }

private:
    const D3DXVECTOR3* GetUnitPosition() const;
    D3DXVECTOR3 GetUnitForward() const;

    D3DXVECTOR3 m_SteeringDirection = D3DXVECTOR3(0.0f, -1.0f, 0.0f);
    float m_SpeedFactor = 1.0f;
    float m_TargetDistance = 0.0f;
    float m_TargetRadius = 0.0f;
    float m_TurnAtTarget = 0.0f;
    ASVUnitControllable* m_pUnit = nullptr;
    AMapRoomNode* m_pPreviousRoom = nullptr;
    AMapRoomNode* m_pCurrentRoom = nullptr;
    AMapRoomNode* m_pNextRoom = nullptr;
    AMapRoomNode* m_pRoomAfterNext = nullptr;
    const AMapAINode* m_pCurrentAINode = nullptr;
    const AMapAINode* m_pLookAheadAINode = nullptr;
    std::int32_t m_Stage = -1;
    std::int32_t m_HighestStage = -1;
    std::uint8_t m_JumpRequest = 0;
    std::uint8_t m_InsideCurrentRoom = 0;
    std::uint8_t m_Stop = 0;
    float m_FacingBlend = kFacingBlend;
};

// The jeep driver: turns the node helper's direction into the steering and
// throttle axes and button bits of the unit's control record each step.
class AUnitJeepAI : public AUnitAI
{
    GIMBREL_CLASS(AUnitJeepAI)
public:
    static constexpr float kProbeLength = 25.0f;
    static constexpr float kProbeLift = 2.0f;
    static constexpr float kMaxObstacleRadius = 15.0f;
    static constexpr float kSidestep = 2.0f;
    static constexpr float kMinSidestepLength = 0.001f;
    static constexpr float kReverseThrottle = -0.8f;
    static constexpr float kReactionDivisor = 1.5f;
    static constexpr float kThrottleRiseDivisor = 5.0f;
    static constexpr float kFireChance = 0.05f;
    static constexpr float kOverturnedUpZ = 0.70710677f;
    static constexpr float kRightYourselfTime = 2.0f;
    static constexpr float kStuckSpeedSq = 0.2f;
    static constexpr float kReverseTriggerTime = 3.0f;
    static constexpr float kObstacleReverseTriggerTime = 1.2f;
    static constexpr float kReverseTime = 1.2f;
    static constexpr float kGiveUpTime = 4.5f;
    // Racing: the steering past kLockSteer, slower than kLockSpeed and
    // turning slower than kLockTurnRate (radians a second) for kLockTime
    // backs off for kReverseTime.
    static constexpr float kLockSteer = 0.9f;
    static constexpr float kLockSpeed = 6.0f;
    static constexpr float kLockTurnRate = 0.1f;
    static constexpr float kLockTime = 1.5f;
    // A stall ends only once the vehicle is this far from where it stalled,
    // or has kept moving this long: backing off a wall and driving into it
    // again is no way out, and the stall time goes on.
    static constexpr float kStallEscapeDistance = 8.0f;
    static constexpr float kStallEscapeTime = 4.0f;
    // No progress for kNoProgressTime, stalled or not, is a give-up
    // (circling a node, grinding along a wall, creeping in a tangle):
    // progress is the way left (along the route to the next checkpoint in
    // a race, else to the node) falling kProgressDistance below its best,
    // or a new checkpoint or node. A racer, measured along its route, gives
    // up after the stuck give-up time.
    static constexpr float kProgressDistance = 6.0f;
    static constexpr float kNoProgressTime = 6.0f;
    static constexpr float kRacingNoProgressTime = kGiveUpTime;
    // Corners: the vehicle takes a turn of a quarter at kQuarterTurnSpeed
    // and holds kCornerAcceleration across its way; sharper turns and
    // tighter curves are slower. Faster than the turn ahead allows (with
    // kCornerBraking from the node's radius on), the driver lifts off, and
    // brakes kCornerBrakeMargin above it.
    static constexpr float kQuarterTurnSpeed = 20.0f;
    static constexpr float kCornerAcceleration = 30.0f;
    static constexpr float kCornerBraking = 15.0f;
    static constexpr float kCornerBrakeMargin = 2.0f;
    static constexpr float kCornerBrakeThrottle = -0.6f;
    // Turns below this take no slowing.
    static constexpr float kLeastCorner = 0.2f;
    // The steering follows its wish a share of the gap a step, so a turn
    // already under way goes on for about 1 / share steps: the steering
    // wish is taken from the heading the vehicle will then have, at most
    // kMostTurnAhead round from now. A heading step over kMostHeadingStep
    // is a placement, not a turn.
    static constexpr float kMostTurnAhead = 1.5f;
    static constexpr float kMostHeadingStep = 0.5f;
    static constexpr float kLeastReactionShare = 0.01f;
    // Traffic: closing faster than kTrafficClosingSpeed on a moving
    // vehicle within kTrafficReach plus kTrafficReachTime at its own speed
    // ahead (the probe kTrafficLift above its centre), the driver lifts off.
    static constexpr float kTrafficReach = 4.0f;
    static constexpr float kTrafficReachTime = 0.5f;
    static constexpr float kTrafficLift = 0.5f;
    static constexpr float kTrafficClosingSpeed = 2.0f;
    static constexpr float kTrafficLeastSpeed = 1.0f;
    // A moving vehicle within kSpacing to one side (the same probe height)
    // turns the way kSpacingSidestep of the side vector away from it.
    static constexpr float kSpacing = 6.0f;
    static constexpr float kSpacingSidestep = 0.3f;

    // The raw wishes for steering direction s, before the profile.
    struct AWish
    {
        float Steer;
        float Throttle;
    };
    static AWish GetWish(const D3DXVECTOR3& direction, const D3DXVECTOR3& forward, const D3DXVECTOR3& side);
    // The throttle wish scaled by the speed factor and limited by the
    // profile's speed value a.
    static float LimitThrottle(float throttle, float speedFactor, float a);
    // The fastest speed for a turn of the route by turn radians.
    static float GetCornerSpeed(float turn);
    // The fastest speed now: toward the corner at the node (distance d to
    // it, radius r), and on the curve that reaches the node from here (its
    // direction's side part x across the vehicle, y ahead).
    static float GetSpeedLimit(float turn, float d, float r, float x, float y);
    // The throttle wish t at forward speed v under the limit.
    static float LimitThrottleForSpeed(float t, float v, float limit);
    // How far round (radians about z) the heading goes while the steering
    // catches up, turning headingStep a step with reaction value b.
    static float GetTurnAhead(float headingStep, float b);
    // The wish for direction from the vehicle's frame turned by turn about z.
    static AWish GetWishAhead(const D3DXVECTOR3& direction, const D3DXVECTOR3& forward, const D3DXVECTOR3& side,
                              float turn);

    AUnitJeepAI() = default;
    ~AUnitJeepAI() override = default;

    bool Start() override;
    void Update(float dt) override;

    // The nearest unit on the probe from origin along direction that may be
    // driven around: inactive, of radius at most 15; null for none.
    AUnit* ProbeAhead(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction) const;
    // Turns direction away from a unit the probe finds; true when one was
    // found.
    bool AvoidObstacle(D3DXVECTOR3* direction, const D3DXVECTOR3& forward, const D3DXVECTOR3& side,
                       const D3DXVECTOR3& up) const;
    // Turns direction away from moving vehicles close beside; true when
    // one was found.
    bool KeepSpacing(D3DXVECTOR3* direction, const D3DXVECTOR3& side, const D3DXVECTOR3& up) const;
    // Whether a moving (active) vehicle lies close ahead and the driver,
    // going forward, closes on it (see kTrafficReach).
    bool IsClosingOnTraffic(const D3DXVECTOR3& forward, const D3DXVECTOR3& up, const D3DXVECTOR3& velocity) const;

    AUnitAINodeHelper& GetNodeHelper() { return m_NodeHelper; }
    int GetProfileIndex() const { return m_ProfileIndex; }
    float GetStuckTime() const { return m_StuckTime; }
    float GetNoProgressTime() const { return m_NoProgressTime; }
    float GetReverseTriggerTime() const { return m_ReverseTriggerTime; }
    float GetOverturnedTime() const { return m_OverturnedTime; }
    float GetReverseTimeLeft() const { return m_ReverseTimeLeft; }
    float GetSteeringOutput() const { return m_SteeringOutput; }
    float GetThrottleOutput() const { return m_ThrottleOutput; }

private:
    // The profile's speed (A) and reaction (B) values.
    void GetProfileValues(float* a, float* b) const;
    bool HoldsMissile() const;
    // What progress is measured by at the position: a mark (the next
    // checkpoint's room in a race, else the target node), the way left to
    // it and the room it is measured from (-1 for none); false for nothing
    // to measure.
    bool GetProgress(const D3DXVECTOR3& position, const void** mark, float* left, int* room) const;
    // The heading's step across the ground since the last update: 0 at
    // the first, upright, or after a placement.
    float TrackHeading(const D3DXVECTOR3& forward);

    AUnitAINodeHelper m_NodeHelper;
    float m_StuckTime = 0.0f;
    // Where the stall began, and how long the vehicle has moved since.
    D3DXVECTOR3 m_StallPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    bool m_bStalled = false;
    float m_MovingTime = 0.0f;
    float m_LockedTime = 0.0f; // racing: at lock, slow, not turning
    const void* m_pProgressMark = nullptr;
    float m_BestProgressLeft = 0.0f;
    int m_ProgressRoom = -1;
    float m_NoProgressTime = 0.0f;
    float m_ReverseTriggerTime = 0.0f;
    float m_OverturnedTime = 0.0f;
    float m_ReverseTimeLeft = 0.0f;
    std::int32_t m_ProfileIndex = 0;
    float m_SteeringOutput = 0.0f;
    float m_ThrottleOutput = 0.0f;
    float m_Heading = 0.0f;
    bool m_bHeadingKnown = false;
};
