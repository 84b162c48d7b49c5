/*
 * Runs the server side of units steered by a player or an AI. Create builds controllers from the
 * type's control blocks, and an AI unless a human plays the unit. SetControl stores the latest
 * input or hands it on to the unit being ridden, and Update lets the controllers act on it until
 * it goes stale. Collisions only record ram hits, which the next Update applies. Die takes away
 * AI, bodies and controllers and leaves a short drift before removal. Followers work out their own
 * input each step and feed it through the same SetControl.
 */
#include "Unit/UnitControllable.h"

#include <algorithm>
#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Inventory/ItemGenerator.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsContact.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Unit/UnitAI.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"

GIMBREL_REGISTER_CREATABLE(ASVUnitControllable, ASVUnitActive)
GIMBREL_REGISTER_CREATABLE(ASVUnitControllablePlayer, ASVUnitControllable)
GIMBREL_REGISTER_CREATABLE(ASVUnitControllableAI, ASVUnitControllable)

namespace
{

int CountControlBlocks(AUnit* unit)
{
    AUnitType* type = unit ? unit->GetType() : nullptr;
    return type ? type->CountTypeData<AUnitBaseControlTypeData>() : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Both sides

ABaseUnitControllable::~ABaseUnitControllable()
{
    DeleteControllers();
}

// The unit owns its controllers. Emptied slots and a zero count let this run again without harm,
// as when the destructor follows Die.
void ABaseUnitControllable::DeleteControllers()
{
    for (int i = 0; i < m_ControllerCount; ++i)
    {
        delete m_pControllers[i];
        m_pControllers[i] = nullptr;
    }
    m_ControllerCount = 0;
}

// Create appends the controllers of the control blocks first, so those added later by
// AddController sit behind them: with 2 blocks and 3 controllers, the third is deleted.
void ABaseUnitControllable::RemoveExtraControllers()
{
    const int keep = std::max(0, CountControlBlocks(GetControllableUnit()));
    for (int i = keep; i < m_ControllerCount; ++i)
    {
        delete m_pControllers[i];
        m_pControllers[i] = nullptr;
    }
    m_ControllerCount = std::min(m_ControllerCount, keep);
}

// Takes ownership even when the list is full: the controller is then deleted, so a caller must not
// touch the pointer after false. Init is left to the caller.
bool ABaseUnitControllable::AppendController(ABaseUnitController* controller)
{
    if (!controller)
        return false;
    if (m_ControllerCount >= kMaxControllers)
    {
        LogWarning("Unit '%s' has more than %i controllers; dropping one\n",
                   GetControllableUnit()->GetType() ? GetControllableUnit()->GetType()->GetName() : "",
                   kMaxControllers);
        delete controller;
        return false;
    }
    controller->SetOwnerUnit(GetControllableUnit());
    m_pControllers[m_ControllerCount++] = controller;
    return true;
}

int ABaseUnitControllable::AddController(ABaseUnitController* controller)
{
    if (AppendController(controller))
        controller->Init();
    return m_ControllerCount;
}

void ABaseUnitControllable::InitControllers()
{
    for (int i = 0; i < m_ControllerCount; ++i)
        m_pControllers[i]->Init();
}

// ---------------------------------------------------------------------------
// Server

ASVUnitControllable::~ASVUnitControllable()
{
    delete m_pAI;
}

bool ASVUnitControllable::Create(AUnitCreateData* data)
{
    m_PlayerIndex = data->m_PlayerIndex;
    SetPlayerOwned(m_PlayerIndex != -1);
    AUnitType* type = GetType();
    const int blocks = CountControlBlocks(this);
    // Controllers are appended before the base Create and initialised after it, so Init meets a
    // unit whose base is already set up. A null type counts zero blocks, so the loop body never
    // uses it.
    for (int i = 0; i < blocks; ++i)
        AppendController(type->GetTypeData<AUnitBaseControlTypeData>(i)->CreateServerController());
    const bool result = ASVUnitActive::Create(data);
    InitControllers();

    // Human players take the lowest indices: with 2 humans, 0 and 1 get no AI, while 2 and the
    // unowned -1 do if the type has AI data.
    const bool human = m_PlayerIndex != -1 && g_pServerPlayerManager &&
                       m_PlayerIndex < g_pServerPlayerManager->GetHumanCount(0);
    if (!human)
    {
        delete m_pAI;
        m_pAI = nullptr;
        AUnitAITypeData* ai = type ? type->GetTypeData<AUnitAITypeData>() : nullptr;
        if (ai)
            m_pAI = ai->CreateAI(this);
    }
    return result;
}

APlayerInfo* ASVUnitControllable::GetPlayerInfo() const
{
    if (m_PlayerIndex < 0 || !g_pServerPlayerManager)
        return nullptr;
    return g_pServerPlayerManager->GetPlayer(m_PlayerIndex, 0);
}

bool ASVUnitControllable::AreControlsHeld()
{
    const int phase = g_pServerGameRulesManager ? g_pServerGameRulesManager->GetState()->GetPhase() : 0;
    return phase != 0 && phase != 2;
}

void ASVUnitControllable::Update(float dt)
{
    ASVUnitActive::Update(dt);
    if (IsMarkedRemoved())
        return;
    if (m_pAI)
        m_pAI->Update(dt);
    m_TimeAlive += dt;

    APlayerInfo* player = GetPlayerInfo();
    const int result = player && player->GetRaceInfo() ? player->GetRaceInfo()->GetResult() : -1;
    if (result >= 3 && result <= 6)
        Die();

    // Comes after the AI and before the respawn test, so a held or dead unit loses both any input
    // the AI set and a respawn request.
    if (AreControlsHeld() || m_bDead)
        m_Control.Reset();
    if (m_Control.HasFlag(kRespawnFlag) && m_TimeAlive > kRespawnRequestAge)
    {
        Remove();
        return;
    }

    for (int i = 0; i < m_RamHitCount; ++i)
    {
        // Hits are stored by id and not by pointer, since the other unit may be gone by now; its
        // hit is then dropped.
        AUnit* other = FindUnit(m_RamHits[i].m_Other);
        if (!other)
            continue;
        AHitRecord hit;
        hit.m_pSource = other;
        hit.m_Strength = m_RamHits[i].m_Strength;
        ApplyForce(hit);
    }
    m_RamHitCount = 0;

    for (int i = 0; i < m_ControllerCount; ++i)
        m_pControllers[i]->Update(dt);

    // A silent sender leaves its last input in force until the timeout. As this is checked after
    // the controllers, the reset takes effect on the next step.
    m_TimeSinceControl += dt;
    if (m_TimeSinceControl > kControlTimeout)
        m_Control.Reset();
    if (m_bDead)
        UpdateDying(dt);
}

// The first controller that rides something decides where the input goes. If that unit is not
// controllable, the input stays here and the search still ends.
void ASVUnitControllable::SetControl(const APlayerControl& control)
{
    m_Control = control;
    m_TimeSinceControl = 0.0f;
    for (int i = 0; i < m_ControllerCount; ++i)
    {
        AUnit* mounted = GetController(i)->GetMountedUnit();
        if (!mounted)
            continue;
        if (mounted->GetClassInfo()->IsKindOf(ASVUnitControllable::StaticClassInfo()))
            TakeControl(static_cast<ASVUnitControllable*>(mounted));
        break;
    }
}

// Cleared after being passed on, so the rider's controllers don't act on the same input as the
// vehicle's. Leaving out the unit itself keeps SetControl from calling itself without end.
void ASVUnitControllable::TakeControl(ASVUnitControllable* vehicle)
{
    if (vehicle != this)
        vehicle->SetControl(m_Control);
    m_Control.Reset();
}

bool ASVUnitControllable::IsMounted()
{
    for (int i = 0; i < m_ControllerCount; ++i)
        if (GetController(i)->GetMountedUnit())
            return true;
    return false;
}

AUnit* ASVUnitControllable::GetMountedUnit()
{
    return m_ControllerCount > 0 ? GetController(0)->GetMountedUnit() : nullptr;
}

// Called on the vehicle. The rider's on-foot controller and a free seat are both found before
// anything changes, so a refusal leaves neither side half mounted. Step notification then lets
// OnPhysicsStepped carry the rider along.
bool ASVUnitControllable::Mount(ASVUnitControllable* rider)
{
    if (!rider)
        return false;
    if (rider == this)
    {
        LogWarning("Child trying to mount itself\n");
        return false;
    }
    if (rider->IsMounted())
    {
        LogWarning("Child already mounted to parent\n");
        return false;
    }
    ASVUnitController* foot = nullptr;
    for (int i = 0; i < rider->m_ControllerCount && !foot; ++i)
        if (rider->GetController(i)->IsOnFoot())
            foot = rider->GetController(i);
    ASVUnitController* seat = nullptr;
    for (int i = 0; i < m_ControllerCount && !seat; ++i)
        if (GetController(i)->HasFreeSeat())
            seat = GetController(i);
    if (!foot || !seat)
        return false;
    foot->Mount(this);
    seat->AddPassenger(rider);
    rider->SetStepNotify(true);
    return true;
}

bool ASVUnitControllable::IsVehicle() const
{
    AUnitType* type = GetType();
    const AUnitBaseControlTypeData* data = type ? type->GetTypeData<AUnitBaseControlTypeData>() : nullptr;
    return data && data->IsVehicle();
}

bool ASVUnitControllable::IsSettledOnGround()
{
    for (int i = 0; i < m_ControllerCount; ++i)
        if (m_pControllers[i]->IsSettledOnGround())
            return true;
    return false;
}

void ASVUnitControllable::NotifySpecialMaterial(int kind)
{
    for (int i = 0; i < m_ControllerCount; ++i)
        GetController(i)->OnSpecialMaterial(kind);
}

D3DXQUATERNION ASVUnitControllable::GetBody0Rotation() const
{
    return m_ObjectCount > 0 ? m_pObjects[0].GetOrientation() : m_Rotation;
}

D3DXVECTOR3 ASVUnitControllable::GetForwardVector() const
{
    return RotatedBy(GetBody0Rotation(), D3DXVECTOR3(0, -1, 0));
}

D3DXVECTOR3 ASVUnitControllable::GetSideVector() const
{
    return RotatedBy(GetBody0Rotation(), D3DXVECTOR3(-1, 0, 0));
}

D3DXVECTOR3 ASVUnitControllable::GetUpVector() const
{
    return RotatedBy(GetBody0Rotation(), g_UnitZ);
}

// The flag goes up first, so nested or repeated calls return at once. AI and controllers are
// deleted here, so a caller must not go on using either.
void ASVUnitControllable::Die()
{
    if (m_bDead)
        return;
    m_bDead = true;
    m_DeadTimer = 0.0f;
    delete m_pAI;
    m_pAI = nullptr;
    ReleasePhysicsObjects();
    DeleteControllers();
}

// The bodies were released in Die, so the unit is placed by hand: it rises 1 unit per second while
// turning, mostly about z.
void ASVUnitControllable::UpdateDying(float dt)
{
    ABoundingSphere sphere = m_Sphere;
    sphere.Centre.z += dt;
    SetPositionSphere(sphere);
    D3DXQUATERNION q = m_Rotation;
    QuatRotateX(&q, 0.02f * dt);
    QuatRotateY(&q, 0.2f * dt);
    QuatRotateZ(&q, 0.7f * dt);
    D3DXQuaternionNormalize(&q, &q);
    m_Rotation = q;
    m_DeadTimer += dt;
    if (m_DeadTimer >= kDyingTime)
        Remove();
}

void ASVUnitControllable::SetStepNotify(bool on)
{
    // Cleared as well: a rider on foot again must not be lifted every step.
    if (m_ObjectCount > 0 && g_pPhysicsManager)
        g_pPhysicsManager->SetStepNotify(&m_pObjects[0], on);
}

void ASVUnitControllable::OnPhysicsStepped(APhysicsObject* object)
{
    if (m_ObjectCount == 0 || object != &m_pObjects[0])
        return;
    const bool mounted = IsMounted();
    UpdateRiderPlacement(mounted);
    if (!mounted)
        SetStepNotify(false);
}

// A rider's body is switched off and set to its place on the mount each step, so the simulation
// does not work against the placement. On dismount it is raised by kRiderDropHeight and switched
// on again.
void ASVUnitControllable::UpdateRiderPlacement(bool mounted)
{
    if (m_ObjectCount == 0 || !g_pPhysicsManager)
        return;
    APhysicsObject* body = &m_pObjects[0];
    if (mounted)
    {
        ABoundingSphere sphere;
        if (GetUnitPositionRelative(GetMountedUnit(), this, &sphere))
            g_pPhysicsManager->SetPosition(body, sphere.Centre);
        g_pPhysicsManager->EnableBody(body, false);
    }
    else
    {
        g_pPhysicsManager->SetPosition(body, body->GetPosition() + D3DXVECTOR3(0.0f, 0.0f, kRiderDropHeight));
        g_pPhysicsManager->EnableBody(body, true);
    }
    OnPhysicsMoved(body);
}

// Keeps one record per unit with its strongest hit, so several contact points do not add up: 3, 8
// and 5 leave 8. Once the list is full, hits from further units are ignored.
void ASVUnitControllable::RecordRam(AUnitId other, float strength)
{
    for (int i = 0; i < m_RamHitCount; ++i)
    {
        if (m_RamHits[i].m_Other.IsSameUnit(other))
        {
            m_RamHits[i].m_Strength = std::max(m_RamHits[i].m_Strength, strength);
            return;
        }
    }
    if (m_RamHitCount < kMaxRamHits)
        m_RamHits[m_RamHitCount++] = AUnitRamHit{strength, other};
}

// The first controller to take the contact ends the search and may clear keep, which refuses the
// contact, though a ram hit already recorded still counts. Ram damage needs a taken contact on a
// body other than body 0.
bool ASVUnitControllable::OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact)
{
    bool keep = true;
    bool taken = false;
    for (int i = 0; i < m_ControllerCount && !taken; ++i)
        taken = GetController(i)->OnContact(own, other, contact, &keep);
    if (!taken)
        return ASVUnitActive::OnCollide(own, other, contact);

    AUnit* otherUnit = other ? FindUnit(other->GetOwner()) : nullptr;
    const bool primary = m_ObjectCount > 0 && own == &m_pObjects[0];
    const float scale = otherUnit && contact && !primary ? GetRamDamageScale(otherUnit) : 0.0f;
    if (scale > 0.0f && g_pPhysicsManager)
    {
        const D3DXVECTOR3 dv = g_pPhysicsManager->GetLinearVelocity(other) - g_pPhysicsManager->GetLinearVelocity(own);
        const float g = D3DXVec3Dot(&dv, &contact->m_Normal);
        if (g > 0.0f)
        {
            // Speed enters twice, as the length is |dv| times g; g above 0 also means dv is not
            // zero. At 5 straight along a unit normal the length is 25 and e is 0.25, so equal
            // factors and a scale of 1 give 50 * 0.0625 = 3.125. From a length of 100 on, the
            // strength stops growing.
            const D3DXVECTOR3 c = dv * g;
            const float length = D3DXVec3Length(&c);
            const D3DXVECTOR3 dir = c / length;
            const float b = GetDamageFactor(contact->m_Position, -dir);
            const float a = otherUnit->GetDamageFactor(contact->m_Position, dir);
            const float e = std::min(1.0f, std::max(0.0f, length / 100.0f));
            const float strength = a * (50.0f * e * e) / b * scale;
            if (strength >= 1.0f)
                RecordRam(otherUnit->GetId(), strength);
        }
    }
    if (!keep)
        return false;
    return ASVUnitActive::OnCollide(own, other, contact);
}

// A vehicle counts double if its forward axis runs against the direction and the contact lies
// within 45 degrees of that axis, 0.7071 being the cosine. For an unturned vehicle, a contact at
// (0, -2, 1) from body 0 gives 2 / 2.236 = 0.89, which passes.
float ASVUnitControllable::GetDamageFactor(const D3DXVECTOR3& position, const D3DXVECTOR3& direction)
{
    if (!IsVehicle())
        return 1.0f;
    if (m_ObjectCount == 0 || D3DXVec3LengthSq(&direction) == 0.0f)
        return 100.0f;
    const D3DXVECTOR3 f = GetForwardVector();
    if (!(D3DXVec3Dot(&f, &direction) < 0.0f))
        return 100.0f;
    const D3DXVECTOR3 r = position - m_pObjects[0].GetPosition();
    const float length = D3DXVec3Length(&r);
    return length > 0.0f && D3DXVec3Dot(&r, &f) / length > 0.70710677f ? 200.0f : 100.0f;
}

// Asking has a side effect: death is reported once and then taken as sent, so call this only when
// a ghost will really be written.
bool ASVUnitControllable::IsGhostDirty()
{
    if (m_bDead && !m_bDeadSent)
    {
        m_bDeadSent = true;
        return true;
    }
    for (int i = 0; i < m_ControllerCount; ++i)
        if (GetController(i)->IsGhostDirty())
            return true;
    return false;
}

void ASVUnitControllable::WriteGhost(ANetworkBitStream& stream, int player, bool full)
{
    ASVUnitActive::WriteGhost(stream, player, full);
    if (full)
        stream.WriteUInt8(m_bDead ? 1u : 0u);
    // No count is written here, so the reader needs the same controllers in the same order.
    for (int i = 0; i < m_ControllerCount; ++i)
        GetController(i)->WriteGhost(stream, player, full);
}

bool ASVUnitControllablePlayer::Create(AUnitCreateData* data)
{
    const bool result = ASVUnitControllable::Create(data);
    GetPlayerInfo();
    return result;
}

float ASVUnitControllablePlayer::GetRamDamageScale(AUnit* other)
{
    // Zero makes OnCollide skip the strength, so no ram hit is recorded between two player units.
    return other && other->GetClassInfo()->IsKindOf(ASVUnitControllablePlayer::StaticClassInfo()) ? 0.0f : 1.0f;
}

// ---------------------------------------------------------------------------
// Followers

void ASVUnitControllableAI::Update(float dt)
{
    ASVUnitControllable::Update(dt);
    if (IsMarkedRemoved() || m_bDead)
        return;
    const D3DXVECTOR3 up = GetUpVector();
    D3DXVECTOR2 axes(0.0f, 0.0f);
    bool overturned = false;
    AUnit* target = nullptr;
    if (!m_Health.IsDown())
    {
        // Below 0.1 the unit leans more than about 84 degrees.
        if (up.z < 0.1f)
            overturned = true;
        else
        {
            AUnit* leader = g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayerUnit(0, 0) : nullptr;
            const ABoundingSphere* position = leader ? leader->GetPosition() : nullptr;
            if (position && leader != this)
            {
                target = leader;
                const D3DXVECTOR3 velocity = leader->GetVelocity();
                if (IsVehicle())
                    SteerVehicle(m_Sphere.Centre, position->Centre, velocity, &axes);
                else
                    SteerOnFoot(m_Sphere.Centre, position->Centre, velocity, &axes);
            }
        }
    }
    // Built afresh and sent even when empty, which clears old steering and keeps the control
    // timeout from running out.
    APlayerControl control;
    control.m_AxisX = axes.x;
    control.m_AxisY = axes.y;
    if (overturned)
        control.m_Flags |= PLAYER_CONTROL_TURN_OVER;
    control.SetTargetUnit(target);
    SetControl(control);
}

// Nearer than 12.5 the turn is constant, up to 25 it goes straight on, and from there to 100 the
// steering gain grows from 0 to 1. cross.z gives side and sharpness: facing -y with the leader
// 62.5 away towards +x, it is -1 and g is 0.5, so the X axis is -0.5.
D3DXVECTOR2 ASVUnitControllableAI::SteerVehicleAxes(const D3DXVECTOR3& position, const D3DXVECTOR3& leader,
                                                    const D3DXVECTOR3& forward)
{
    const D3DXVECTOR3 d = leader - position;
    const float distance = D3DXVec3Length(&d);
    if (distance < 12.5f)
        return D3DXVECTOR2(0.75f, 1.0f);
    const float g = std::min(1.0f, std::max(0.0f, (distance - 25.0f) / (100.0f - 25.0f)));
    const D3DXVECTOR3 n = d / distance;
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &n, &forward);
    return D3DXVECTOR2(cross.z * g, 1.0f);
}

void ASVUnitControllableAI::SteerVehicle(const D3DXVECTOR3& position, const D3DXVECTOR3& leader,
                                         const D3DXVECTOR3&, D3DXVECTOR2* axes) const
{
    *axes = SteerVehicleAxes(position, leader, GetForwardVector());
}

// Height is ignored. Beyond 30 the follower heads for the leader, under 8 it backs away, and
// otherwise it stands still unless it must make way.
void ASVUnitControllableAI::SteerOnFoot(const D3DXVECTOR3& position, const D3DXVECTOR3& leader,
                                        const D3DXVECTOR3& leaderVelocity, D3DXVECTOR2* axes)
{
    const D3DXVECTOR2 d(leader.x - position.x, leader.y - position.y);
    const float distance = D3DXVec2Length(&d);
    // Straight above or below: no direction to go.
    if (distance < kMinLeaderDistance)
    {
        *axes = D3DXVECTOR2(0.0f, 0.0f);
        return;
    }
    const D3DXVECTOR2 n = d / distance;
    if (distance > 30.0f)
    {
        *axes = n;
        return;
    }
    const D3DXVECTOR2 velocity(leaderVelocity.x, leaderVelocity.y);
    const float speed = D3DXVec2Length(&velocity);
    const D3DXVECTOR2 v = speed > 0.0f ? velocity / speed : D3DXVECTOR2(0.0f, 0.0f);
    // True if the leader walks at the follower, within 20 degrees and faster than 3. The follower
    // then steps sideways off the leader's line: with the leader at (10, 0) from it and walking
    // along (-5, 0.5), side is positive and it goes towards -y.
    if (distance < 28.0f && -(v.x * n.x + v.y * n.y) > std::cos(20.0f * D3DX_PI / 180.0f) && speed > 3.0f)
    {
        // (v x -n).z
        const float side = v.x * -n.y - v.y * -n.x;
        *axes = side >= 0.0f ? D3DXVECTOR2(-v.y, v.x) : D3DXVECTOR2(v.y, -v.x);
        return;
    }
    *axes = distance < 8.0f ? -n : D3DXVECTOR2(0.0f, 0.0f);
}

void ASVUnitControllableAI::SetSectionActive(bool active)
{
    ASVUnitControllable::SetSectionActive(active);
    // Only deactivation restores the value; activation leaves m_Health as the base call left it.
    if (!active)
        m_Health.RestoreFirstValue();
}

void ASVUnitControllableAI::DropLoot()
{
    if (g_pItemGenerator)
        g_pItemGenerator->GenerateLoot(1, this);
}
