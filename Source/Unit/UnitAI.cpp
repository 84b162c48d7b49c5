/*
 * Drives a vehicle without a human hand. The type data creates the driver; the node helper follows
 * the player's room through the room graph, plans two rooms ahead and picks nodes to head for; the
 * jeep driver turns the resulting direction, distance and corner into steering, throttle and
 * button flags. Its Update runs the helper first, bends the direction round obstacles and traffic,
 * smooths the outputs by the opponent profile, then watches for stalls and lack of progress before
 * handing the control to the unit. The smoothed outputs and the timers carry over from one update
 * to the next.
 */
#include "Unit/UnitAI.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Player/OpponentProfiles.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Rules/RaceGameRules.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitMemory.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

GIMBREL_REGISTER_CREATABLE(AUnitAI, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(AUnitAITypeData, AUnitTypeData)
GIMBREL_REGISTER_CREATABLE(AUnitAINodeHelper, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(AUnitJeepAI, AUnitAI)

namespace
{

D3DXVECTOR3 Normalised(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVec3Dot(&a, &b);
}

// The checkpoint route of the room toward checkpoint k, null for none.
AMapRoomNode* RouteNext(const AMapRoomNode* room, int k)
{
    const auto& routes = room->GetRoutes();
    return k >= 0 && std::size_t(k) < routes.size() ? routes[std::size_t(k)].m_pNext : nullptr;
}

// The angle between a and b across the ground; 0 when either is upright.
float TurnBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    constexpr float kLeast = 1e-3f;
    const float la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
    if (la < kLeast || lb < kLeast)
        return 0.0f;
    // The absolute value drops left or right, so the result runs from 0 to pi: (1, 0) and (0, 1)
    // give atan2(1, 0), about 1.57, and opposite ways give pi.
    return std::atan2(std::fabs(a.x * b.y - a.y * b.x), a.x * b.x + a.y * b.y);
}

const AGameRulesState* RulesState()
{
    // Null without a server rules manager; the callers take that as no flag set.
    return g_pServerGameRulesManager ? g_pServerGameRulesManager->GetState() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Type data

bool AUnitAITypeData::Load(Gimbrel::TXmlReader& reader)
{
    const bool result = AUnitTypeData::Load(reader);
    char name[kClassNameSize] = {};
    reader.ReadString(name, sizeof(name), "Class", false);
    m_pAIClass = *name ? AUnitAI::StaticClassInfo()->FindByName(name) : nullptr;
    // A class without a factory cannot be created, so it counts as not found.
    if (m_pAIClass && !m_pAIClass->GetFactory())
        m_pAIClass = nullptr;
    if (!m_pAIClass)
        LogWarning("Failed to find AI class '%s'\n", name);
    // The result is the base's alone: an unknown AI class is warned about but does not fail the
    // load, and CreateAI then answers null.
    return result;
}

AUnitAI* AUnitAITypeData::CreateAI(ASVUnitControllable* unit)
{
    if (!m_pAIClass)
        return nullptr;
    AUnitAI* ai = static_cast<AUnitAI*>(m_pAIClass->GetFactory()(Gimbrel::GetAllocator(kUnitMemoryGroup)));
    if (!ai)
        return nullptr;
    // Attach must come before Start, which reads the unit for its profile and its route.
    ai->Attach(unit, this);
    if (!ai->Start())
    {
        delete ai;
        return nullptr;
    }
    return ai;
}

// ---------------------------------------------------------------------------
// Node helper

float AUnitAINodeHelper::GetNextRoomWeight(const AMapRoomNode* room, const AMapRoomNode* previous,
                                           const AMapRoomNode* target)
{
    // A dead end, or the way just come from, weighs least, so it is taken mainly when nothing
    // better is linked.
    if (!target || target == previous || target->GetLinks().size() < 2)
        return 1.0f;
    bool onward = false;
    for (const AMapRoomLink& link : target->GetLinks())
    {
        if (!link.m_pTarget || link.m_pTarget == room || link.m_pTarget == previous)
            continue;
        // Some way on from the target leads further still, which outweighs at once whatever the
        // other links offer. Targets with nothing but dead ends behind them fall through to 10.
        if (link.m_pTarget->GetLinks().size() > 1)
            return 100.0f;
        onward = true;
    }
    return onward ? 10.0f : 1.0f;
}

AMapRoomNode* AUnitAINodeHelper::PickNextRoom(AMapRoomNode* room, AMapRoomNode* previous)
{
    if (!room)
        return nullptr;
    AMapRoomNode* choice = nullptr;
    float sum = 0.0f;
    for (const AMapRoomLink& link : room->GetLinks())
    {
        const float before = sum;
        sum += GetNextRoomWeight(room, previous, link.m_pTarget);
        // Draws by weight in one pass, without knowing the total beforehand: each link replaces
        // the choice with the chance weight / sum so far. With weights 100 and then 1, the first
        // is taken at 0 / 100 and the second replaces it when the draw reaches 100 / 101, about
        // once in a hundred. Null comes back for a room without links, or when the drawn link has
        // no target.
        if (g_Random.GetFloat() >= before / sum)
            choice = link.m_pTarget;
    }
    return choice;
}

float AUnitAINodeHelper::GetSpeedFactor(float distance, float radius)
{
    const float near = radius * radius;
    if (distance <= near)
        return 1.0f;
    if (distance >= radius)
        return kFarSpeedFactor;
    // Here distance lies strictly between near and radius, so the divisor is above zero; halfway
    // between them gives the mean of 1 and kFarSpeedFactor.
    return 1.0f + (distance - near) / (radius - near) * (kFarSpeedFactor - 1.0f);
}

const D3DXVECTOR3* AUnitAINodeHelper::GetUnitPosition() const
{
    const ABoundingSphere* sphere = m_pUnit ? m_pUnit->GetPosition() : nullptr;
    return sphere ? &sphere->Centre : nullptr;
}

D3DXVECTOR3 AUnitAINodeHelper::GetUnitForward() const
{
    return m_pUnit ? m_pUnit->GetForwardVector() : D3DXVECTOR3(0.0f, -1.0f, 0.0f);
}

void AUnitAINodeHelper::Start(ASVUnitControllable* unit)
{
    m_pUnit = unit;
    UpdateRoute();
}

void AUnitAINodeHelper::UpdateRoute()
{
    AMapArea* area = m_pUnit ? m_pUnit->GetMapArea() : nullptr;
    AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    APlayerInfo* player = m_pUnit ? m_pUnit->GetPlayerInfo() : nullptr;
    APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
    AMapRoomNode* room = graph && race ? graph->GetRoom(race->GetRoom()) : nullptr;
    if (!room)
        return;
    // A plan is made on entering another room and then kept, so the random picks below are not
    // redrawn every update. A next room equal to the room itself is no plan and is made again.
    if (room == m_pCurrentRoom && m_pNextRoom != room)
        return;

    const AGameRulesState* rules = RulesState();
    const bool arena = rules && rules->HasFlag(AGameRulesState::FLAG_ARENA);
    const bool demo = rules && rules->HasFlag(AGameRulesState::FLAG_DEMO);
    const bool raceFlag = rules && rules->HasFlag(AGameRulesState::FLAG_RACE);
    if (arena)
        m_FacingBlend = kArenaFacingBlend;
    // In a demo a stop, once set, lasts through later rooms; elsewhere the next plan lifts it.
    if (!demo)
        m_Stop = 0;

    // Saved before the fields are overwritten: the free-roaming branch below needs the old plan to
    // see whether it came true.
    AMapRoomNode* const oldNext = m_pNextRoom;
    AMapRoomNode* const oldAfterNext = m_pRoomAfterNext;
    m_pPreviousRoom = m_pCurrentRoom;
    m_pCurrentRoom = room;
    m_pNextRoom = nullptr;
    m_pRoomAfterNext = nullptr;

    const int k = race->GetNextCheckpoint();
    if ((demo || raceFlag) && k >= 0 && k < graph->GetCheckpointCount())
    {
        AMapRoomNode* goal = graph->GetCheckpointRoom(k);
        m_pNextRoom = RouteNext(room, k);
        // At the checkpoint room, or with no route to it, there is no further leg. m_Stop makes
        // Update hold the present heading at a speed factor of 1.
        if (!m_pNextRoom || room == goal)
            m_Stop = 1;
        else if (m_pNextRoom != goal)
            m_pRoomAfterNext = RouteNext(m_pNextRoom, k);
    }
    else
    {
        // The unit entered the room it was heading for, so the room planned after it becomes the
        // next one. The look-ahead node was picked for that very pair of rooms and would not fit a
        // fresh draw.
        if (room == oldNext && oldAfterNext && oldNext->IsLinkedTo(oldAfterNext))
            m_pNextRoom = oldAfterNext;
        else
            m_pNextRoom = PickNextRoom(m_pCurrentRoom, m_pPreviousRoom);
        if (m_pNextRoom)
            m_pRoomAfterNext = PickNextRoom(m_pNextRoom, m_pCurrentRoom);
    }

    // The look-ahead node was picked at stage 0 of the next room, so on entry it serves as this
    // room's node and m_Stage starts at 0. Without one the stage starts at -1, and the increment
    // in AdvanceAINode brings it to 0.
    m_pCurrentAINode = m_pLookAheadAINode;
    m_pLookAheadAINode = nullptr;
    m_InsideCurrentRoom = 0;
    // Depends on the rooms before and after, so it has to follow the planning above.
    m_HighestStage = room->GetMaxAINodeStage(m_pPreviousRoom, m_pNextRoom);
    if (!m_pCurrentAINode)
    {
        m_Stage = -1;
        AdvanceAINode();
    }
    else
        m_Stage = 0;
}

const AMapAINode* AUnitAINodeHelper::AdvanceAINode()
{
    const D3DXVECTOR3* position = GetUnitPosition();
    // Tries three sources in order: the next stage's node in this room, the look-ahead node
    // already held, which is handed out and forgotten, and a new stage 0 node of the next room,
    // which is kept. A look-ahead result leaves m_pCurrentAINode null, which is how Update tells
    // the two kinds apart. The last source needs the room after next, since a node is picked for
    // the way in and the way out.
    if (m_pCurrentRoom && m_Stage < m_HighestStage)
    {
        ++m_Stage;
        m_pCurrentAINode = m_pCurrentRoom->PickAINode(g_Random, m_Stage, position, m_pPreviousRoom, m_pNextRoom);
    }
    else
        m_pCurrentAINode = nullptr;
    if (m_pCurrentAINode)
        return m_pCurrentAINode;
    if (m_pLookAheadAINode)
    {
        const AMapAINode* result = m_pLookAheadAINode;
        m_pLookAheadAINode = nullptr;
        return result;
    }
    if (m_pNextRoom && m_pRoomAfterNext)
        m_pLookAheadAINode = m_pNextRoom->PickAINode(g_Random, 0, position, m_pCurrentRoom, m_pRoomAfterNext);
    return m_pLookAheadAINode;
}

void AUnitAINodeHelper::Update(float)
{
    // A request lasts a single update; it is raised again below if a jump node is reached or a
    // jump link crossed.
    m_JumpRequest = 0;
    UpdateRoute();
    const D3DXVECTOR3 forward = GetUnitForward();
    const D3DXVECTOR3* position = GetUnitPosition();
    // A distance left at 0 tells the jeep driver that there is no node, and it then applies no
    // speed limit.
    m_TargetDistance = m_TargetRadius = m_TurnAtTarget = 0.0f;
    if (!m_pCurrentRoom || !m_pNextRoom || !m_pUnit || !position || m_Stop)
    {
        m_SteeringDirection = forward;
        m_SpeedFactor = 1.0f;
        return;
    }

    const AMapAINode* target = m_pCurrentAINode ? m_pCurrentAINode : m_pLookAheadAINode;
    D3DXVECTOR3 toTarget(0.0f, 0.0f, 0.0f);
    for (int round = 0; target; ++round)
    {
        toTarget = target->m_Position - *position;
        const float distanceSq = Dot(toTarget, toTarget);
        const float radiusSq = target->m_Radius * target->m_Radius;
        const bool passed = Dot(Normalised(toTarget), forward) <= 0.0f;
        // Reached means inside the radius, or behind the vehicle within kPassedReachFactor radii,
        // so that a node narrowly missed does not make it turn back. Distances stay squared here,
        // so the factor is squared as well.
        const bool reached =
            distanceSq <= radiusSq ||
            (distanceSq <= kPassedReachFactor * kPassedReachFactor * radiusSq && passed);
        // The cap bounds the work when nodes lie close together. Leaving by this break keeps
        // toTarget matched to target, as the steering below needs.
        if (!reached || round >= kMaxAdvancesPerUpdate)
            break;
        m_JumpRequest = target->m_Jump != 0 ? 1 : 0;
        target = AdvanceAINode();
    }

    if (target)
    {
        m_SteeringDirection = Normalised(toTarget);
        m_TargetDistance = D3DXVec3Length(&toTarget);
        m_TargetRadius = target->m_Radius;
        m_SpeedFactor = GetSpeedFactor(m_TargetDistance, target->m_Radius);
        // A node of this room leads on to the next room, a look-ahead node
        // to the room after it.
        const AMapRoomNode* onward = target == m_pCurrentAINode ? m_pNextRoom : m_pRoomAfterNext;
        if (onward)
            m_TurnAtTarget = TurnBetween(toTarget, onward->GetBox().Centre - target->m_Position);
    }
    else
    {
        // With no node to aim at, the room itself gives the way toward the next one, blended by
        // m_FacingBlend.
        AMapSpawnPoint from;
        from.m_Position = *position;
        m_pCurrentRoom->GetFacingDirection(m_pNextRoom, from, &m_SteeringDirection, m_FacingBlend);
        m_SpeedFactor = 1.0f;
    }

    const bool inside = PointInOrientedBox(*position, m_pCurrentRoom->GetBox());
    // Jumps at the moment of leaving the room's box over a jump link: inside at the last update,
    // outside now. UpdateRoute clears m_InsideCurrentRoom for a new room, so the unit must first
    // have been inside this one, and the field may be renewed only after this test.
    if (!inside && m_InsideCurrentRoom && (m_pCurrentRoom->GetLinkFlags(m_pNextRoom) & kMapRoomLinkJump))
        m_JumpRequest = 1;
    m_InsideCurrentRoom = inside ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Jeep driver

AUnitJeepAI::AWish AUnitJeepAI::GetWish(const D3DXVECTOR3& direction, const D3DXVECTOR3& forward,
                                        const D3DXVECTOR3& side)
{
    const float x = Dot(direction, side);
    const float y = Dot(direction, forward);
    AWish wish;
    // Full lock is reached at x = 0.5, a direction 30 degrees off the nose; x = 0.3 gives 0.6.
    wish.Steer = std::clamp(2.0f * x, -1.0f, 1.0f);
    // Reverses when the direction lies in the rear quarter, within 45 degrees of straight back: x
    // = 0.6, y = -0.8 gives -1. Otherwise the throttle runs from 0.5 for a direction square to the
    // nose up to 1 for one straight ahead.
    wish.Throttle = (y <= 0.0f && std::fabs(y) >= std::fabs(x)) ? -1.0f : (std::max(y, 0.0f) + 1.0f) * 0.5f;
    return wish;
}

float AUnitJeepAI::LimitThrottle(float throttle, float speedFactor, float a)
{
    // The higher a is, the less the speed factor bites and the wider the limit. For a = 0.5, a
    // factor of 0.6 and full throttle, the product is 0.6 + 0.5 * 0.4 = 0.8, cut to the limit of
    // 0.75; a = 1 leaves the throttle as it is.
    const float limit = 0.5f + 0.5f * a;
    return std::clamp(throttle * (speedFactor + a * (1.0f - speedFactor)), -limit, limit);
}

float AUnitJeepAI::GetCornerSpeed(float turn)
{
    constexpr float kSharpest = 3.0f;
    // Written as a negation so that a NaN turn also counts as no corner.
    if (!(turn >= kLeastCorner))
        return std::numeric_limits<float>::max();
    // A quarter turn gives tan(pi / 4) = 1 and so exactly kQuarterTurnSpeed; sharper turns give
    // less. Holding the turn at 3 keeps its half below pi / 2, where the tangent runs away: the
    // least speed is about 0.27 of kQuarterTurnSpeed.
    return kQuarterTurnSpeed / std::sqrt(std::tan(0.5f * std::min(turn, kSharpest)));
}

float AUnitJeepAI::GetSpeedLimit(float turn, float d, float r, float x, float y)
{
    const float corner = GetCornerSpeed(turn);
    float limit = corner;
    // The speed from which steady braking over the way left to the node's edge still comes down to
    // the corner speed: v * v = corner * corner + 2 * braking * way. Inside the radius the way
    // counts as 0. The largest float is left out, as its square would overflow.
    if (corner < std::numeric_limits<float>::max())
        limit = std::sqrt(corner * corner + 2.0f * kCornerBraking * std::max(0.0f, d - r));
    // The circle through the node that leaves along the vehicle's way:
    // radius d / (2 sin a), a the node's angle off the way (a node behind
    // counts as square to it).
    const float side = y > 0.0f ? std::fabs(x) : 1.0f;
    // On a circle v * v = acceleration * radius. With d = 20 and side = 0.5 the radius is 20 / (2
    // * 0.5) = 20. A node straight ahead has side 0 and needs no curve, so the division is
    // skipped.
    if (side > 0.0f && d > 0.0f)
        limit = std::min(limit, std::sqrt(kCornerAcceleration * d / (2.0f * side)));
    return limit;
}

float AUnitJeepAI::LimitThrottleForSpeed(float t, float v, float limit)
{
    if (v <= limit)
        return t;
    // Just over the limit the vehicle coasts; beyond the margin it brakes. The minimum keeps a
    // throttle that is already lower.
    return std::min(t, v > limit + kCornerBrakeMargin ? kCornerBrakeThrottle : 0.0f);
}

float AUnitJeepAI::GetTurnAhead(float headingStep, float b)
{
    // Steering that closes a given share of its gap per update trails by about 1 / share updates,
    // so the turn still to come is the step times that: 0.01 at a share of 0.1 gives 0.1. The
    // least share keeps b = 0 from dividing by zero.
    const float share = std::max(b / kReactionDivisor, kLeastReactionShare);
    return std::clamp(headingStep / share, -kMostTurnAhead, kMostTurnAhead);
}

AUnitJeepAI::AWish AUnitJeepAI::GetWishAhead(const D3DXVECTOR3& direction, const D3DXVECTOR3& forward,
                                             const D3DXVECTOR3& side, float turn)
{
    const float c = std::cos(turn), s = std::sin(turn);
    const auto turned = [c, s](const D3DXVECTOR3& v) {
        // A turn about the world z axis, anticlockwise for a positive angle as in TrackHeading: a
        // quarter turn takes (1, 0, 0) to (0, 1, 0).
        return D3DXVECTOR3(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
    };
    return GetWish(direction, turned(forward), turned(side));
}

float AUnitJeepAI::TrackHeading(const D3DXVECTOR3& forward)
{
    constexpr float kLeastAcross = 0.5f;
    // With the nose close to upright its heading over the ground swings wildly, so it is dropped
    // and the next usable one starts afresh with a step of 0.
    if (std::hypot(forward.x, forward.y) < kLeastAcross)
    {
        m_bHeadingKnown = false;
        return 0.0f;
    }
    const float heading = std::atan2(forward.y, forward.x);
    // The remainder takes the short way round: from 3.1 to -3.1 the raw difference is -6.2, but
    // the step is about 0.08.
    float step = m_bHeadingKnown ? std::remainder(heading - m_Heading, 2.0f * D3DX_PI) : 0.0f;
    m_Heading = heading;
    m_bHeadingKnown = true;
    // A leap too large for driving, such as being put somewhere else, counts as no turn. The new
    // heading is already stored, so the next step is measured from it.
    return std::fabs(step) > kMostHeadingStep ? 0.0f : step;
}

bool AUnitJeepAI::Start()
{
    m_StuckTime = m_ReverseTriggerTime = m_OverturnedTime = m_ReverseTimeLeft = m_MovingTime = m_LockedTime = 0.0f;
    m_bStalled = false;
    // With no mark held, the first one that Update gets sets the best distance and the room, so
    // those need no start value here.
    m_pProgressMark = nullptr;
    m_NoProgressTime = 0.0f;
    m_ProfileIndex = 0;
    m_SteeringOutput = m_ThrottleOutput = 0.0f;
    m_bHeadingKnown = false;
    if (m_pUnit && m_pUnit->GetPlayerIndex() != -1)
        if (const APlayerInfo* player = m_pUnit->GetPlayerInfo())
            if (player->GetAIProfile() != -1)
                m_ProfileIndex = player->GetAIProfile();
    m_NodeHelper.Start(m_pUnit);
    return true;
}

void AUnitJeepAI::GetProfileValues(float* a, float* b) const
{
    // An index outside the table falls back to the first profile.
    const int index = m_ProfileIndex >= 0 && m_ProfileIndex < kAIOpponentProfileCount ? m_ProfileIndex : 0;
    *a = AIOpponentProfileTable[index].Speed;
    *b = AIOpponentProfileTable[index].Reaction;
}

bool AUnitJeepAI::GetProgress(const D3DXVECTOR3& position, const void** mark, float* left, int* room) const
{
    // A racer: the way left along the route to its next checkpoint from its
    // room. Not from the room before, as the race ranks it: put back in an
    // earlier room, the room it was lost in is its previous room until it
    // enters the next one, and the way from there would not fall.
    const APlayerInfo* player = m_pUnit ? m_pUnit->GetPlayerInfo() : nullptr;
    const APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
    const AMapArea* area = m_pUnit ? m_pUnit->GetMapArea() : nullptr;
    const AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    const AGameRulesState* rules = RulesState();
    const bool routes =
        rules && (rules->HasFlag(AGameRulesState::FLAG_RACE) || rules->HasFlag(AGameRulesState::FLAG_DEMO));
    const AMapRoomNode* current = graph && race ? graph->GetRoom(race->GetRoom()) : nullptr;
    const int k = race ? race->GetNextCheckpoint() : -1;
    if (routes && current && k >= 0 && k < graph->GetCheckpointCount())
    {
        *mark = graph->GetCheckpointRoom(k);
        *left = ARaceGameRules::RemainingDistance(current, nullptr, k, &position);
        *room = current->GetRoomIndex();
        return true;
    }
    // Else the distance to the node it heads for.
    const AMapAINode* node = m_NodeHelper.GetCurrentAINode() ? m_NodeHelper.GetCurrentAINode()
                                                             : m_NodeHelper.GetLookAheadAINode();
    // The outputs are left untouched on false, so the caller must not read them then.
    if (!node)
        return false;
    const D3DXVECTOR3 toNode = node->m_Position - position;
    *mark = node;
    *left = std::sqrt(Dot(toNode, toNode));
    *room = -1;
    return true;
}

bool AUnitJeepAI::HoldsMissile() const
{
    const APlayerInfo* player = m_pUnit ? m_pUnit->GetPlayerInfo() : nullptr;
    const APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
    const int kind = race ? race->GetPowerUpKind() : -1;
    return kind == POWERUP_HOMINGMISSILE || kind == POWERUP_DUMBMISSILE;
}

AUnit* AUnitJeepAI::ProbeAhead(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction) const
{
    if (!m_pUnit)
        return nullptr;
    AUnit* hit = RayCastUnits(m_pUnit->GetSection(), origin, direction, kProbeLength, nullptr, m_pUnit);
    // Active units are left to KeepSpacing and IsClosingOnTraffic, which look for just those.
    if (!hit || hit->IsActive())
        return nullptr;
    const ABoundingSphere* sphere = hit->GetPosition();
    return sphere && sphere->Radius <= kMaxObstacleRadius ? hit : nullptr;
}

bool AUnitJeepAI::AvoidObstacle(D3DXVECTOR3* direction, const D3DXVECTOR3& forward, const D3DXVECTOR3& side,
                                const D3DXVECTOR3& up) const
{
    const ABoundingSphere* own = m_pUnit ? m_pUnit->GetPosition() : nullptr;
    if (!own)
        return false;
    // Looks the way the vehicle is being driven, by the throttle of the last update, since this
    // one's is not worked out yet.
    const D3DXVECTOR3 probe = m_ThrottleOutput < 0.0f ? -forward : forward;
    AUnit* hit = ProbeAhead(own->Centre + kProbeLift * up, probe);
    if (!hit)
        return false;
    const D3DXVECTOR3 toHit = hit->GetPosition()->Centre - own->Centre;
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &toHit, &probe);
    const float turn = Dot(cross, up);
    // The sign tells on which side of the probe the obstacle's centre lies. Dead in line gives 0
    // and no sidestep, yet the method still returns true, which lets Update back off sooner when
    // stalled.
    const float sign = turn > 0.0f ? 1.0f : (turn < 0.0f ? -1.0f : 0.0f);
    const D3DXVECTOR3 away = *direction - kSidestep * sign * side;
    // When the sidestep all but cancels the direction, what is left has no dependable heading, so
    // the old direction stands.
    if (D3DXVec3Length(&away) >= kMinSidestepLength)
        *direction = Normalised(away);
    return true;
}

bool AUnitJeepAI::KeepSpacing(D3DXVECTOR3* direction, const D3DXVECTOR3& side, const D3DXVECTOR3& up) const
{
    const ABoundingSphere* own = m_pUnit ? m_pUnit->GetPosition() : nullptr;
    if (!own)
        return false;
    const D3DXVECTOR3 origin = own->Centre + kTrafficLift * up;
    D3DXVECTOR3 away = *direction;
    bool found = false;
    for (const float sign : {1.0f, -1.0f})
    {
        AUnit* hit = RayCastUnits(m_pUnit->GetSection(), origin, sign * side, kSpacing, nullptr, m_pUnit);
        if (hit && hit->IsActive())
        {
            // Neighbours on both sides cancel out and leave the direction as it was, though the
            // result is still true.
            away -= kSpacingSidestep * sign * side;
            found = true;
        }
    }
    if (found && D3DXVec3Length(&away) >= kMinSidestepLength)
        *direction = Normalised(away);
    return found;
}

bool AUnitJeepAI::IsClosingOnTraffic(const D3DXVECTOR3& forward, const D3DXVECTOR3& up,
                                     const D3DXVECTOR3& velocity) const
{
    const ABoundingSphere* own = m_pUnit ? m_pUnit->GetPosition() : nullptr;
    const float speed = Dot(velocity, forward);
    if (!own || speed <= kTrafficLeastSpeed)
        return false;
    AUnit* hit = RayCastUnits(m_pUnit->GetSection(), own->Centre + kTrafficLift * up, forward,
                              kTrafficReach + speed * kTrafficReachTime, nullptr, m_pUnit);
    // Both speeds are taken along this vehicle's nose, so one coming head on counts as negative
    // and thus as closing. The reach of the ray grows with speed to leave time to slow down.
    return hit && hit->IsActive() && Dot(hit->GetVelocity(), forward) < speed - kTrafficClosingSpeed;
}

void AUnitJeepAI::Update(float dt)
{
    if (!m_pUnit)
        return;
    // Starts from the unit's present control, so flags that are not set below keep their state.
    APlayerControl control = m_pUnit->GetControl();
    m_NodeHelper.Update(dt);
    D3DXVECTOR3 direction = m_NodeHelper.GetSteeringDirection();
    const float speedFactor = m_NodeHelper.GetSpeedFactor();
    const D3DXVECTOR3 forward = m_pUnit->GetForwardVector();
    const D3DXVECTOR3 side = m_pUnit->GetSideVector();
    const D3DXVECTOR3 up = m_pUnit->GetUpVector();
    const D3DXVECTOR3 velocity = m_pUnit->GetVelocity();
    const float forwardSpeed = Dot(velocity, forward);
    // The node's turn and the curve to it, from the way to the node.
    const float limit =
        m_NodeHelper.GetTargetDistance() > 0.0f
            ? GetSpeedLimit(m_NodeHelper.GetTurnAtTarget(), m_NodeHelper.GetTargetDistance(),
                            m_NodeHelper.GetTargetRadius(), Dot(direction, side), Dot(direction, forward))
            : std::numeric_limits<float>::max();

    // Racing, the field drives one way: keep clear of the vehicles beside
    // and behind the one ahead, and steer for the heading a turn will reach
    // (see GetTurnAhead). Elsewhere the drive is as before.
    const AGameRulesState* rules = RulesState();
    const bool racing = rules && rules->HasFlag(AGameRulesState::FLAG_RACE);
    // Must run before the wish is formed, as it bends the direction. The speed limit above was
    // taken from the unbent way to the node.
    if (racing)
        KeepSpacing(&direction, side, up);
    const bool obstacle = AvoidObstacle(&direction, forward, side, up);
    const bool traffic = racing && m_ReverseTimeLeft == 0.0f && IsClosingOnTraffic(forward, up, velocity);

    float a = 0.0f, b = 0.0f;
    GetProfileValues(&a, &b);
    AWish wish = GetWish(direction, forward, side);
    // A slow hand steering for the heading it reaches once the steering has
    // caught up does not weave.
    const float headingStep = TrackHeading(forward);
    if (racing)
        wish.Steer = GetWishAhead(direction, forward, side, GetTurnAhead(headingStep, b)).Steer;
    wish.Throttle = LimitThrottle(wish.Throttle, speedFactor, a);
    wish.Throttle = LimitThrottleForSpeed(wish.Throttle, forwardSpeed, limit);

    if (m_ReverseTimeLeft > 0.0f)
    {
        // Clamped to exactly 0, which the tests for equality with 0 in this method rely on.
        m_ReverseTimeLeft = std::max(0.0f, m_ReverseTimeLeft - dt);
        // Rolling backward, the same wheel swings the nose the other way, so a wish meant for
        // driving forward is mirrored. A wish that was already to reverse keeps its steering.
        if (wish.Throttle >= 0.0f)
            wish.Steer = -wish.Steer;
        wish.Throttle = kReverseThrottle;
    }

    const float reaction = b / kReactionDivisor;
    // Closes a fixed share of the gap at each update, whatever dt is: at a share of 0.25 a wish of
    // 1 brings 0 to 0.25 and then to about 0.44.
    m_SteeringOutput += (wish.Steer - m_SteeringOutput) * reaction;
    if (wish.Throttle > m_ThrottleOutput)
        m_ThrottleOutput += (wish.Throttle - m_ThrottleOutput) / kThrottleRiseDivisor * a * a;
    else
        m_ThrottleOutput += (wish.Throttle - m_ThrottleOutput) * reaction;
    // Lets go of the throttle at once, past the smoothing, but leaves a braking value alone.
    if (traffic)
        m_ThrottleOutput = std::min(m_ThrottleOutput, 0.0f);

    // The draw comes second, so no random number is used up unless a missile is held.
    const bool fire = HoldsMissile() && g_Random.GetFloat() < kFireChance;

    bool rightYourself = false;
    if (up.z < kOverturnedUpZ)
    {
        m_ReverseTriggerTime = 0.0f;
        m_OverturnedTime += dt;
        rightYourself = m_OverturnedTime > kRightYourselfTime;
    }
    else
        m_OverturnedTime = 0.0f;

    control.m_AxisX = m_SteeringOutput;
    control.m_AxisY = m_ThrottleOutput;
    const auto setBit = [&control](std::uint32_t bit, bool on) {
        control.m_Flags = on ? (control.m_Flags | bit) : (control.m_Flags & ~bit);
    };
    setBit(PLAYER_CONTROL_TURN_OVER, rightYourself);
    setBit(PLAYER_CONTROL_JUMP, m_NodeHelper.GetJumpRequest());
    setBit(PLAYER_CONTROL_FIRE, fire);

    const ABoundingSphere* sphere = m_pUnit->GetPosition();
    // Without a position the stall point stands in, which makes the distance moved 0 below.
    const D3DXVECTOR3 here = sphere ? sphere->Centre : m_StallPoint;
    if (Dot(velocity, velocity) < kStuckSpeedSq)
    {
        // The point is set once, where the stall begins, so creeping about does not shift the mark
        // that the escape distance is measured from.
        if (!m_bStalled)
            m_StallPoint = here;
        m_bStalled = true;
        m_MovingTime = 0.0f;
        m_StuckTime += dt;
        m_ReverseTriggerTime += dt;
        // Two clocks run in a stall: this one restarts with each backing off, while m_StuckTime
        // adds up over all of them until the unit gives up. An obstacle ahead has its own waiting
        // time.
        if (m_ReverseTriggerTime > kReverseTriggerTime ||
            (obstacle && m_ReverseTriggerTime > kObstacleReverseTriggerTime))
        {
            m_ReverseTriggerTime = 0.0f;
            m_ReverseTimeLeft = kReverseTime;
        }
        if (m_StuckTime > kGiveUpTime && m_ReverseTimeLeft == 0.0f)
            setBit(ASVUnitControllable::kRespawnFlag, true); // gives up: the unit removes itself
    }
    else
    {
        m_MovingTime += dt;
        const D3DXVECTOR3 moved = here - m_StallPoint;
        // A short twitch does not end a stall: the vehicle must keep moving for kStallEscapeTime
        // or get kStallEscapeDistance away. Until then m_StuckTime keeps its value, so rocking to
        // and fro still leads to giving up.
        if (!m_bStalled || m_MovingTime > kStallEscapeTime ||
            Dot(moved, moved) > kStallEscapeDistance * kStallEscapeDistance)
        {
            m_bStalled = false;
            m_StuckTime = 0.0f;
        }
    }

    // Racing, the wheel held at lock while slow and the heading not
    // following: the nose is against a wall or a vehicle, or the vehicle
    // is shoved sideways by the traffic behind. Backing off with the wheel
    // the other way turns it out.
    if (racing && std::fabs(m_SteeringOutput) > kLockSteer && std::fabs(forwardSpeed) < kLockSpeed &&
        std::fabs(headingStep) < kLockTurnRate * dt && m_ReverseTimeLeft == 0.0f)
        m_LockedTime += dt;
    else
        m_LockedTime = 0.0f;
    if (m_LockedTime > kLockTime)
    {
        m_LockedTime = 0.0f;
        m_ReverseTimeLeft = kReverseTime;
    }

    // Progress: the way left falling kProgressDistance below its best, or
    // a new mark (checkpoint, node). Stalled or not, none for long is a
    // give-up. Pushed back against the throttle (a slide down a ramp, a
    // knock) the clock waits and the best follows the driver back; in
    // another room the best starts again from there (the clock runs on); a
    // vehicle the rules hold is not timed.
    const void* mark = nullptr;
    float left = 0.0f;
    int room = -1;
    // Backing along the way (the target behind, not a backing off after a
    // stall) is no progress: a driver that reverses round the track gives up.
    const bool backing = m_ThrottleOutput < 0.0f && forwardSpeed < 0.0f && m_ReverseTimeLeft == 0.0f;
    if (ASVUnitControllable::AreControlsHeld() || !GetProgress(here, &mark, &left, &room))
    {
        // Dropping the mark makes the next timed update start a new best, so time spent held never
        // counts.
        m_NoProgressTime = 0.0f;
        m_pProgressMark = nullptr;
    }
    else if (mark != m_pProgressMark || (!backing && left < m_BestProgressLeft - kProgressDistance))
    {
        m_pProgressMark = mark;
        // The best moves only in steps larger than kProgressDistance, so small gains add up
        // against the same value. Were the distance 5 and the best 100, 96 would leave the clock
        // running and 94 would reset it.
        m_BestProgressLeft = left;
        m_ProgressRoom = room;
        m_NoProgressTime = 0.0f;
    }
    else
    {
        if (room != m_ProgressRoom)
        {
            m_ProgressRoom = room;
            m_BestProgressLeft = left;
        }
        if (m_ThrottleOutput > 0.0f && forwardSpeed < 0.0f)
            m_BestProgressLeft = std::max(m_BestProgressLeft, left);
        else
            m_NoProgressTime += dt;
    }
    // Waits for a backing off to finish, as the stall test does. The clock is not reset here, so
    // the flag is set again at each update until there is progress or timing stops.
    if (m_NoProgressTime > (racing ? kRacingNoProgressTime : kNoProgressTime) && m_ReverseTimeLeft == 0.0f)
        setBit(ASVUnitControllable::kRespawnFlag, true);

    m_pUnit->SetControl(control);
}
