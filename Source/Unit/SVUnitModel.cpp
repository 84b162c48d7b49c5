// Server model units and melds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Network/NetworkBitStream.h"
#include "Physics/CollisionModelManager.h"
#include "Physics/PhysicsContact.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Render/ModelManager.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/RayTestSurface.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitModel.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"

namespace
{

constexpr int kSurfaceMaterialIce = 9;
constexpr int kSurfaceMaterialRubber = 7;
constexpr float kBounceScale = 5.0f;
// Share of the velocity kept at each contact handled, not per second: 100 becomes 99 after one and
// 98.01 after two.
constexpr float kStickyDrag = 0.99f;
constexpr float kStickyDragFast = 0.996f;

// The model's bounds as an oriented box placed by the matrix.
AOrientedBox PlacedBounds(AModel* model, const D3DXMATRIX& placement)
{
    AOrientedBox local, box;
    if (model)
        model->Load();
    local.SetFromBoundingBox(model ? model->GetBounds() : ABoundingBox());
    box.SetTransformed(local, placement);
    return box;
}

// Pulls each half extent in by kBoxShrink, stopping at 0 so that a thin box goes flat instead of
// turning inside out, then takes the world-aligned bounds of the result. These place the unit in
// the section tree.
ABoundingBox ShrunkBounds(const AOrientedBox& box)
{
    AOrientedBox shrunk = box;
    for (AOrientedBoxAxis& axis : shrunk.Axes)
        axis.Extent = std::max(0.0f, axis.Extent - ASVUnitModel::kBoxShrink);
    ABoundingBox bounds;
    bounds.SetEmpty();
    shrunk.ExtendBounds(&bounds.Min, &bounds.Max);
    return bounds;
}

int PlayerPowerUpType(AUnit* unit)
{
    const int player = unit->GetPlayerIndex();
    APlayerInfo* info = g_pServerPlayerManager && player >= 0 ? g_pServerPlayerManager->GetPlayer(player, 0) : nullptr;
    return info && info->GetRaceInfo() ? info->GetRaceInfo()->GetPowerUpKind() : -1;
}

bool IsThrust(int type)
{
    return type >= SPCMAT_THRUST_N && type < SPCMAT_STICKY;
}

} // namespace

ASVUnitModel::ASVUnitModel() : m_Ghosts(this)
{
    m_ModelName[0] = '\0';
}

ASVUnitModel::~ASVUnitModel()
{
    if (g_pPhysicsManager)
        g_pPhysicsManager->DestroyObject(&m_Object);
    m_Ghosts.DestroyAllGhosts();
}

// Returning false can leave the unit partly built, and the destructor then releases the physics
// object. The order matters at the end: UpdatePlacement reads the position of the physics object
// and the bounds of the render model, so both are made before it.
bool ASVUnitModel::Create(AUnitCreateData* data)
{
    ASVUnit::Create(data);
    m_ModelName[0] = '\0';
    if (!data || !data->IsKindOf<AUnitCreateData_Model>())
        return false;
    const AUnitCreateData_Model& model = *static_cast<AUnitCreateData_Model*>(data);
    Gimbrel::CopyString(m_ModelName, sizeof(m_ModelName), model.m_ModelName);
    ACollisionModel* collision = g_pCollisionModelManager ? g_pCollisionModelManager->GetModel(m_ModelName) : nullptr;
    if (!collision || !collision->EnsureLoaded())
    {
        LogWarning("Model unit '%s': collision model does not load\n", m_ModelName);
        return false;
    }
    if (!CreatePhysicsObject(&m_Object, &m_Instance, collision, model.m_Position, model.m_Rotation))
        return false;
    AUnitType* type = GetType();
    SetQueryable(true);
    SetStationary(type && type->IsStationary());
    UpdatePhysicsFlags();
    if (IsStationary() && (model.m_TagMaskA || model.m_TagMaskB))
    {
        // Bit n becomes tag n + 1, so a mask A of 5 adds pa1 and pa3. WriteGhost sends the
        // instance's tag mask for welded models.
        for (int bit = 0; bit < 32; ++bit)
        {
            char tag[32];
            if (model.m_TagMaskA & (1u << bit))
            {
                std::snprintf(tag, sizeof(tag), "pa%i", bit + 1);
                m_Instance.AddTag(tag);
            }
            if (model.m_TagMaskB & (1u << bit))
            {
                std::snprintf(tag, sizeof(tag), "pt%i", bit + 1);
                m_Instance.AddTag(tag);
            }
        }
    }
    m_pRenderModel = g_pModelManager ? g_pModelManager->GetModel(m_ModelName, 0) : nullptr;
    if (!m_pRenderModel || m_pRenderModel->IsFailed())
    {
        LogWarning("Model unit '%s': render model does not load\n", m_ModelName);
        return false;
    }
    if (type && type->GetGhostClass())
        m_ModelFlags |= MODEL_REPLICATED;
    UpdatePlacement(model.m_pStartSection, model.m_Position, model.m_Rotation);
    return true;
}

bool ASVUnitModel::CreatePhysicsObject(APhysicsObject* object, ACollisionModelInstance* instance,
                                       ACollisionModel* model, const D3DXVECTOR3& position,
                                       const D3DXQUATERNION& rotation)
{
    if (!g_pPhysicsManager)
        return false;
    APhysicsObjectCreateData data;
    data.m_Position = position;
    data.m_Rotation = rotation;
    data.m_Owner = GetId();
    data.m_pCollisionModel = model;
    data.m_pCollisionModelInstance = instance;
    instance->SetModel(model);
    g_pPhysicsManager->CreateModelObject(object, data, GetType() ? GetType()->GetName() : "");
    return object->GetGeom() != nullptr;
}

void ASVUnitModel::UpdatePlacement(AMapAreaSection* section, const D3DXVECTOR3& position,
                                   const D3DXQUATERNION& rotation)
{
    m_Box = PlacedBounds(m_pRenderModel, ModelPlacementMatrix(position, rotation));
    const ABoundingBox bounds = ShrunkBounds(m_Box);
    bounds.GetBoundingSphere(&m_Sphere);
    // Replaces the fitted sphere: the centre becomes the physics object's position, so the object
    // must have been moved before this call, and the radius reaches the farther of the corners Min
    // and Max. Corners at distances 2 and 4 give radius 4.
    m_Sphere.Centre = m_Object.GetPosition();
    D3DXVECTOR3 corner = bounds.Max - m_Sphere.Centre, other = bounds.Min - m_Sphere.Centre;
    m_Sphere.Radius = std::max(D3DXVec3Length(&corner), D3DXVec3Length(&other));
    // The section the unit is in is the starting point; the one passed in serves for the first
    // placement, made from Create.
    AMapAreaSection* start = m_pSection ? m_pSection : section;
    if (start)
        start->RelocateUnitByBox(this, bounds);
}

const ABoundingSphere* ASVUnitModel::GetPosition()
{
    return &m_Sphere;
}

// Contacts are asked for in the two cases where OnCollide has work: a moving model passes its
// surface speed on, and a special material acts on the unit. Must run again when either condition
// changes.
void ASVUnitModel::UpdatePhysicsFlags()
{
    m_Object.SetUserContact(!IsStationary() || m_SpcMatType != SPCMAT_NONE);
    m_Object.SetCrusher(!IsStationary() && CanCrush());
}

void ASVUnitModel::UpdateSurfaceOverride()
{
    // Surface 0 means all parts and n means part n - 1, so 3 overrides part 2. OnCollide counts
    // the same way.
    const int part = m_SpcMatSurface == 0 ? ACollisionModelInstance::OVERRIDE_ALL : int(m_SpcMatSurface) - 1;
    if (m_SpcMatType == SPCMAT_ICE)
        m_Instance.SetOverride(part, kSurfaceMaterialIce);
    else if (m_SpcMatType == SPCMAT_RUBBER)
        m_Instance.SetOverride(part, kSurfaceMaterialRubber);
    else
        m_Instance.ClearOverride();
}

// The old pose is read from the physics object, so that has to happen before SetPosition. A change
// small in both position and rotation is dropped: nothing moves and MODEL_MOVED_THIS_STEP is not
// set.
void ASVUnitModel::MoveTo(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation, float dt, bool derive)
{
    const D3DXVECTOR3 oldPosition = m_Object.GetPosition();
    const D3DXQUATERNION oldRotation = m_Object.GetOrientation();
    const D3DXVECTOR3 move = position - oldPosition;
    const D3DXQUATERNION turn(rotation.x - oldRotation.x, rotation.y - oldRotation.y, rotation.z - oldRotation.z,
                              rotation.w - oldRotation.w);
    const float turnSq = turn.x * turn.x + turn.y * turn.y + turn.z * turn.z + turn.w * turn.w;
    if (D3DXVec3LengthSq(&move) < kMovedEpsilonSq && turnSq < kRotationEpsilon)
        return;
    m_ModelFlags |= MODEL_MOVED_THIS_STEP;
    // Without derive the model jumps: the velocities stay 0, so touching units get no surface
    // motion from it.
    m_LinearVelocity = m_AngularVelocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    if (derive && dt > 0.0f)
    {
        m_LinearVelocity = move / dt;
        if (turnSq > 0.00001f)
        {
            // The world-frame turn from the old rotation to the new one.
            D3DXMATRIX oldMatrix, newMatrix, oldInverse, relative;
            D3DXMatrixRotationQuaternion(&oldMatrix, &oldRotation);
            D3DXMatrixRotationQuaternion(&newMatrix, &rotation);
            // For a pure rotation the transpose is the inverse.
            D3DXMatrixTranspose(&oldInverse, &oldMatrix);
            D3DXMatrixMultiply(&relative, &oldInverse, &newMatrix);
            // For a turn about one axis, under a quarter turn, these entries hold its sine: 0.1
            // rad about z in 0.05 s gives asin(0.0998) / 0.05 = 2 rad/s. The clamp keeps a value
            // rounded to just over 1 from making asin return NaN.
            const auto angle = [](float s) { return std::asin(std::clamp(s, -1.0f, 1.0f)); };
            m_AngularVelocity =
                D3DXVECTOR3(angle(relative._23), angle(relative._31), angle(relative._12)) / dt;
        }
    }
    if (g_pPhysicsManager)
    {
        g_pPhysicsManager->SetPosition(&m_Object, position);
        g_pPhysicsManager->SetOrientation(&m_Object, rotation);
    }
    // Has to come after SetPosition, because the base UpdatePlacement centres the sphere on the
    // object.
    UpdatePlacement(m_pSection, position, rotation);
}

void ASVUnitModel::MoveToPosition(const D3DXVECTOR3& position, float dt, bool derive)
{
    MoveTo(position, m_Object.GetOrientation(), dt, derive);
}

void ASVUnitModel::Update(float)
{
    // A model that did not move in this step has no surface motion, so the speeds from the last
    // MoveTo must not reach OnCollide again.
    if (!(m_ModelFlags & MODEL_MOVED_THIS_STEP))
        m_LinearVelocity = m_AngularVelocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const int send = GhostUpdateKind(m_ModelFlags);
    if (send != SEND_NONE)
        m_Ghosts.SendUpdates(m_pSection, send == SEND_FULL);
    const bool moved = (m_ModelFlags & MODEL_MOVED_THIS_STEP) != 0;
    const bool contact = (m_ModelFlags & MODEL_SPCMAT_CONTACT) != 0;
    // This step's move and contact become last step's, which gives GhostUpdateKind one more step
    // to report the end of each. MODEL_SPCMAT_CHANGED is not in the mask; WriteGhost clears it in
    // a full update.
    m_ModelFlags &= ~(MODEL_MOVED_LAST_STEP | MODEL_MOVED_THIS_STEP | MODEL_SPCMAT_CONTACT |
                      MODEL_SPCMAT_CONTACT_LAST_STEP | MODEL_WANT_FULL_UPDATE);
    if (moved)
        m_ModelFlags |= MODEL_MOVED_LAST_STEP;
    if (contact)
        m_ModelFlags |= MODEL_SPCMAT_CONTACT_LAST_STEP;
    if (g_pPhysicsManager && g_pPhysicsManager->IsDebugView())
        g_pPhysicsManager->DrawObject(&m_Object);
}

// Decides from the flags alone. A moving model sends partial updates, or full ones while a
// material change or a wanted full update is pending, and the step after it stops sends a full
// one. Contacts send partial updates, with one more after the contact ends so that clients see its
// flag drop.
int ASVUnitModel::GhostUpdateKind(std::uint32_t flags)
{
    if (!(flags & MODEL_REPLICATED))
        return SEND_NONE;
    const int full = (flags & (MODEL_SPCMAT_CHANGED | MODEL_WANT_FULL_UPDATE)) ? SEND_FULL : SEND_PARTIAL;
    if (flags & MODEL_MOVED_THIS_STEP)
        return full;
    // The stopping position.
    if (flags & MODEL_MOVED_LAST_STEP)
        return SEND_FULL;
    if (flags & (MODEL_SPCMAT_CHANGED | MODEL_SPCMAT_CONTACT | MODEL_SPCMAT_CONTACT_LAST_STEP | MODEL_WANT_FULL_UPDATE))
        return full;
    return SEND_NONE;
}

bool ASVUnitModel::HandleCommand(const char* command, const char* argument)
{
    if (!command)
        return false;
    if (std::strcmp(command, "standalone") == 0)
    {
        // Once a player has the model info, its welded bit has gone out, so a change would no
        // longer reach that player. The command still counts as handled.
        if (m_InfoSentMask)
        {
            LogInfo("Ignoring 'standalone' command, already send model info\n");
            return true;
        }
        bool on = true;
        if (argument && *argument)
            Gimbrel::ParseBool(argument, on);
        m_ModelFlags = on ? (m_ModelFlags | MODEL_STANDALONE) : (m_ModelFlags & ~MODEL_STANDALONE);
        return true;
    }
    if (std::strcmp(command, "spcmattype") == 0)
    {
        const int type = ParseSpcMatType(argument);
        if (type != m_SpcMatType)
        {
            m_SpcMatType = std::uint8_t(type);
            m_ModelFlags |= MODEL_SPCMAT_CHANGED;
        }
        UpdatePhysicsFlags();
        UpdateSurfaceOverride();
        return true;
    }
    const bool data = std::strcmp(command, "spcmatdata") == 0;
    const bool surface = std::strcmp(command, "spcmatsurface") == 0;
    if (data || surface)
    {
        int value = 0;
        if (argument)
            Gimbrel::ParseInt(argument, value);
        std::uint8_t& field = data ? m_SpcMatData : m_SpcMatSurface;
        // Compared after the cut to a byte, as it is stored: 300 becomes 44 and changes nothing in
        // a field that holds 44. A missing argument counts as 0.
        if (std::uint8_t(value) != field)
        {
            field = std::uint8_t(value);
            m_ModelFlags |= MODEL_SPCMAT_CHANGED;
        }
        if (surface)
            UpdateSurfaceOverride();
        return true;
    }
    return ASVUnit::HandleCommand(command, argument);
}

bool ASVUnitModel::OnCollide(APhysicsObject*, APhysicsObject* other, AContactInfo* contact)
{
    if (!contact)
        return true;
    // The surface speed at the contact is the linear part plus the spin about the object's
    // position. Its share along the normal goes to the contact: rising at 3 under a normal (0,0,1)
    // gives 3. Moving models without a special material need this too, so it comes before the
    // tests below.
    const D3DXVECTOR3 r = contact->m_Position - m_Object.GetPosition();
    D3DXVECTOR3 spin;
    D3DXVec3Cross(&spin, &m_AngularVelocity, &r);
    const D3DXVECTOR3 surfaceVelocity = m_LinearVelocity + spin;
    const float u = D3DXVec3Dot(&surfaceVelocity, &contact->m_Normal);
    if (u != 0.0f && contact->m_pExtension)
    {
        contact->m_pExtension->m_uMode |= PHYSICS_CONTACT_NORMAL_MOTION;
        contact->m_pExtension->m_MotionN = u;
    }
    // Data 0 switches off the push, the drag and the contact flag, but not the ice and rubber
    // overrides, which do not look at the data.
    if (m_SpcMatType == SPCMAT_NONE || m_SpcMatData == 0)
        return true;
    if (m_SpcMatSurface != 0 && contact->m_iOwnPart != int(m_SpcMatSurface) - 1)
        return true;
    if (!other || other->HasFlag(PHYSICS_LIGHT_WEIGHT))
        return true;
    AUnit* unit = ::FindUnit(other->GetOwner());
    if (!unit)
        return true;
    m_ModelFlags |= MODEL_SPCMAT_CONTACT;
    D3DXVECTOR3 normal = contact->m_Normal;
    // The normal of the model's own triangle, when known, replaces the contact's, so the push
    // follows the surface itself.
    if (ACollisionModel* model = m_Instance.GetModel(); model && contact->m_iOwnTriangle >= 0)
    {
        D3DXVECTOR3 centroid;
        model->GetTriangleInfo(contact->m_iOwnTriangle, m_Object.GetTransform(), &normal, &centroid);
    }
    ApplySpecialMaterial(unit, normal);
    return true;
}

void ASVUnitModel::ApplySpecialMaterial(AUnit* unit, const D3DXVECTOR3& n)
{
    APhysicsObject* body = unit->GetPhysicsObjectCount() > 0 ? unit->GetPhysicsObject(0) : nullptr;
    if (!body || !g_pPhysicsManager)
        return;
    const int powerUp = PlayerPowerUpType(unit);
    D3DXVECTOR3 v = g_pPhysicsManager->GetLinearVelocity(body);
    const bool controllable = unit->IsKindOf<ASVUnitControllable>();
    const int type = m_SpcMatType;
    bool changed = false;
    if (type == SPCMAT_BOUNCE)
    {
        const float target = float(m_SpcMatData) * kBounceScale;
        // Speed along the normal is raised to the target unless it has reached half of it already;
        // sideways speed stays. Data 10 aims at 50: a speed of 10 gains 40, while 30 is left
        // alone.
        const float along = D3DXVec3Dot(&v, &n);
        if (along < target / 2)
        {
            v += n * (target - along);
            changed = true;
        }
    }
    else if (IsThrust(type) && (type < SPCMAT_VTHRUST_N || controllable) && powerUp != POWERUP_SUPERSTRENGTH)
    {
        // The four directions are quarter turns in the model's own xy plane: k 0 is +y, 1 is +x, 2
        // is -y and 3 is -x.
        const int k = (type - SPCMAT_THRUST_N) % 4;
        const float angle = -float(k) * D3DX_PI / 2;
        const D3DXVECTOR3 local(-std::sin(angle), std::cos(angle), 0.0f);
        D3DXVECTOR3 d;
        D3DXMATRIX rotation = m_Object.GetTransform();
        rotation._41 = rotation._42 = rotation._43 = 0.0f;
        D3DXVec3TransformNormal(&d, &local, &rotation);
        D3DXVECTOR3 dxn, t;
        // n x (d x n) is d without its part along n, so the direction is laid into the surface: d
        // (0,1,0) on n (0,0,1) stays (0,1,0). If d points along n nothing is left, and the length
        // test skips the push.
        D3DXVec3Cross(&dxn, &d, &n);
        D3DXVec3Cross(&t, &n, &dxn);
        const float length = D3DXVec3Length(&t);
        if (length > 0.01f)
        {
            t /= length;
            // The old velocity is replaced, not added to; its speed along t is the one part that
            // enters, through ThrustPadSpeed.
            v = t * ThrustPadSpeed(float(m_SpcMatData), D3DXVec3Dot(&v, &t));
            changed = true;
        }
    }
    else if (type == SPCMAT_STICKY)
    {
        v *= powerUp == POWERUP_SUPERSPEED ? kStickyDragFast : kStickyDrag;
        changed = true;
    }
    if (changed)
        g_pPhysicsManager->SetLinearVelocity(body, v);
    // Told even when the velocity was left unchanged, for instance on ice.
    if (controllable)
        static_cast<ASVUnitControllable*>(unit)->NotifySpecialMaterial(type);
}

bool ASVUnitModel::RayTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, float* distance,
                           ARayTestSurface* surface)
{
    if (!g_pPhysicsManager)
        return false;
    ACollisionTriangle hit;
    if (!g_pPhysicsManager->RayTest(&m_Object, origin, direction, length, distance, &hit))
        return false;
    if (surface)
    {
        surface->m_Normal = hit.m_Normal;
        ACollisionModel* model = m_Instance.GetModel();
        surface->m_Part = model && hit.m_iTriangle >= 0 ? model->GetPartOfTriangle(hit.m_iTriangle) : -1;
    }
    return true;
}

void ASVUnitModel::SetPlayerScope(int player, bool inScope)
{
    if (inScope && (m_ModelFlags & MODEL_REPLICATED))
        m_Ghosts.CreateGhost(player);
    else
        m_Ghosts.DestroyGhost(player);
    // Forgetting the player here makes the next full update after a return carry the model info
    // again.
    if (!inScope && player >= 0 && player < 32)
        m_InfoSentMask &= ~(1u << player);
}

void ASVUnitModel::SwapPlayers(int a, int b)
{
    m_Ghosts.SwapPlayers(a, b);
    if (a < 0 || a >= 32 || b < 0 || b >= 32)
        return;
    // Both bits are read before either is cleared. With bit 1 set and bit 4 clear, swapping 1 and
    // 4 leaves bit 4 set.
    const std::uint32_t bitA = (m_InfoSentMask >> a) & 1u, bitB = (m_InfoSentMask >> b) & 1u;
    m_InfoSentMask &= ~((1u << a) | (1u << b));
    m_InfoSentMask |= (bitA << b) | (bitB << a);
}

void ASVUnitModel::WriteGhost(ANetworkBitStream& stream, int player, bool full)
{
    // Tells whether this player already has the model info. If so, a stationary model goes out
    // without position and rotation and with no mark of it in the stream, so the reader has to
    // know both facts. Players outside 0 to 31 have no bit and get the info with each full update.
    const bool hasInfo = player >= 0 && player < 32 && (m_InfoSentMask & (1u << player));
    if (!(hasInfo && IsStationary()))
    {
        Gimbrel::WriteNetVector(stream, m_Object.GetPosition());
        Gimbrel::WriteNetQuaternion(stream, m_Object.GetOrientation());
    }
    // The flag beside the section index has two meanings: in a full update that material data
    // follows, in a partial one that a special-material contact is on.
    const bool flag = full ? (m_ModelFlags & MODEL_SPCMAT_CHANGED) != 0 : (m_ModelFlags & MODEL_SPCMAT_CONTACT) != 0;
    stream.WriteUInt15WithFlag(std::uint32_t(m_pSection ? m_pSection->GetIndex() : 0) & 0x7FFFu, flag);
    if (flag && full)
    {
        stream.WriteUInt8(m_SpcMatType);
        if (m_SpcMatType != SPCMAT_NONE)
        {
            stream.WriteUInt8(m_SpcMatData);
            stream.WriteUInt8(m_SpcMatSurface);
            stream.WriteUInt8((m_ModelFlags & MODEL_SPCMAT_CONTACT) ? 1u : 0u);
        }
        m_ModelFlags &= ~MODEL_SPCMAT_CHANGED;
    }
    // The model info waits for a full update to a player that lacks it. The name travels with its
    // terminator, so a name of three letters is sent with length 4.
    if (full && !hasInfo)
    {
        WriteModelExtra(stream);
        const std::size_t length = std::strlen(m_ModelName);
        stream.WriteUInt8(std::uint32_t(length + 1));
        stream.WriteBytes(m_ModelName, std::int32_t(length + 1));
        const bool welded = IsStationary() && !(m_ModelFlags & MODEL_STANDALONE);
        stream.WriteUInt15WithFlag(welded ? (m_Instance.GetTagMask() & 0x7FFFu) : 0u, welded);
        if (player >= 0 && player < 32)
            m_InfoSentMask |= 1u << player;
    }
}

// The object goes first because its collision geometry uses the deformed model, which this unit
// owns and deletes next. The base destructor then calls DestroyObject on the same object again.
ASVUnitMeld::~ASVUnitMeld()
{
    if (g_pPhysicsManager)
        g_pPhysicsManager->DestroyObject(&m_Object);
    if (m_pDeformedModel && g_pCollisionModelManager)
        g_pCollisionModelManager->DeleteModel(m_pDeformedModel);
    m_pDeformedModel = nullptr;
}

bool ASVUnitMeld::Create(AUnitCreateData* data)
{
    // The deformer must be in place before the base Create, which calls CreatePhysicsObject and
    // UpdatePlacement, and both use it.
    if (data && data->IsKindOf<AUnitCreateData_Meld>())
        m_Deformer = static_cast<AUnitCreateData_Meld*>(data)->m_Deformer;
    return ASVUnitModel::Create(data);
}

// The deformer already puts the model at its place in the world, so the given position and
// rotation are dropped and the object sits at the origin. A deformed model that fails to load
// stays in m_pDeformedModel for the destructor to delete.
bool ASVUnitMeld::CreatePhysicsObject(APhysicsObject* object, ACollisionModelInstance* instance,
                                      ACollisionModel* model, const D3DXVECTOR3&, const D3DXQUATERNION&)
{
    if (!g_pCollisionModelManager)
        return false;
    m_pDeformedModel = g_pCollisionModelManager->CreateDeformedModel(model, m_Deformer);
    if (!m_pDeformedModel || !m_pDeformedModel->IsLoaded())
        return false;
    return ASVUnitModel::CreatePhysicsObject(object, instance, m_pDeformedModel, D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                                             D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f));
}

void ASVUnitMeld::WriteModelExtra(ANetworkBitStream& stream)
{
    m_Deformer.Write(stream);
}

// Unlike in the base version, the sphere stays the one fitted to the shrunk bounds: the physics
// object sits at the origin and would be a wrong centre.
void ASVUnitMeld::UpdatePlacement(AMapAreaSection* section, const D3DXVECTOR3&, const D3DXQUATERNION&)
{
    if (m_pRenderModel)
        m_pRenderModel->Load();
    const ABoundingBox modelBox = m_pRenderModel ? m_pRenderModel->GetBounds() : ABoundingBox();
    m_Deformer.GetBounds(modelBox, &m_Box);
    const ABoundingBox bounds = ShrunkBounds(m_Box);
    bounds.GetBoundingSphere(&m_Sphere);
    AMapAreaSection* start = m_pSection ? m_pSection : section;
    if (start)
        start->RelocateUnitByBox(this, bounds);
}
