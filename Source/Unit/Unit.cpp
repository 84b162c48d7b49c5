/*
 * Gives units neutral defaults (no position, no physics objects, zero velocity, scales of 1,
 * events that do nothing), so a kind overrides just what it needs. Removal takes two steps: Remove
 * marks the unit through the manager of its side, and the destructor later unlinks it. FindUnit
 * picks the manager by the same rule, and the stream functions build on it to carry unit
 * references as ghost ids.
 */
#include "Unit/Unit.h"

#include <cstring>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/String.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"

GIMBREL_REGISTER_CLASS(AUnit, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(ASVUnit, AUnit)
GIMBREL_REGISTER_CREATABLE(ACLUnit, AUnit)
GIMBREL_REGISTER_CREATABLE(AUnitCreateData, Gimbrel::TObject)

AUnit::AUnit() = default;

AUnit::~AUnit()
{
    // The derived parts are gone by now, so virtual calls made on the unit from here reach AUnit's
    // own versions. A unit with a section leaves through it, as the section keeps m_pSection in
    // step with its list; one linked without a section is unlinked directly.
    if (m_pSection)
        m_pSection->RemoveUnit(this);
    else if (ASectionUnitList::Node::IsLinked())
        ASectionUnitList::Remove(this);
    m_pSection = nullptr;
    if (AUnitList::Node::IsLinked())
        AUnitList::Remove(this);
}

bool AUnit::Create(AUnitCreateData*)
{
    return true;
}

void AUnit::Update(float) {}
void AUnit::Render(ARenderSceneEvent*) {}
void AUnit::RenderSecondary(ARenderSceneEvent*) {}
void AUnit::OnRemoved() {}

bool AUnit::HandleCommand(const char* command, const char*)
{
    if (!command || std::strcmp(command, "die") != 0)
        return false;
    // This marks the unit and does not delete it here. An override must handle "die" itself or
    // pass it on to this method.
    Remove();
    return true;
}

int AUnit::GetPlayerIndex()
{
    return -1;
}

void AUnit::SetPlayerIndex(int) {}

float AUnit::GetRamDamageScale(AUnit*)
{
    return 1.0f;
}

AUnitId AUnit::GetGhostId(int)
{
    return AUnitId();
}

D3DXVECTOR3 AUnit::GetVelocity()
{
    return g_ZeroVector;
}

const ABoundingSphere* AUnit::GetPosition()
{
    return nullptr;
}

const AOrientedBox* AUnit::GetOrientedBox()
{
    return nullptr;
}

int AUnit::GetPhysicsObjectCount()
{
    return 0;
}

APhysicsObject* AUnit::GetPhysicsObject(int)
{
    return nullptr;
}

void AUnit::OnPhysicsMoved(APhysicsObject*) {}
void AUnit::OnPhysicsStepped(APhysicsObject*) {}

bool AUnit::OnCollide(APhysicsObject*, APhysicsObject*, AContactInfo*)
{
    return true;
}

void AUnit::OnContact(APhysicsObject*, APhysicsObject*, dxJoint*) {}

bool AUnit::RayTest(const D3DXVECTOR3&, const D3DXVECTOR3&, float, float*, ARayTestSurface*)
{
    return true;
}

float AUnit::GetDamageFactor(const D3DXVECTOR3&, const D3DXVECTOR3&)
{
    return 1.0f;
}

bool AUnit::AddTextureEffect(AModelTextureEffect*)
{
    return false;
}

bool AUnit::AddTextureEffectInBox(AModelTextureEffect*, const ABoundingBox&)
{
    return false;
}

void AUnit::Translate(const D3DXVECTOR3&) {}
void AUnit::SetSectionActive(bool) {}
void AUnit::SetPlayerScope(int, bool) {}
void AUnit::ApplyForce(const AHitRecord&) {}
void AUnit::WriteGhost(ANetworkBitStream&, int, bool) {}
void AUnit::ReadGhost(ANetworkBitStream&, bool, int) {}
void AUnit::SwapPlayers(int, int) {}

void AUnit::Remove()
{
    AUnitManager* manager =
        m_Id.GetSide() == UNIT_SIDE_SERVER ? g_pServerUnitManager : g_pClientUnitManager;
    if (manager)
        manager->MarkRemoved(this);
    else
        MarkRemoved();
}

AMapArea* AUnit::GetMapArea() const
{
    return m_pSection ? m_pSection->GetArea() : nullptr;
}

AUnitCreateData::AUnitCreateData()
    : m_Position(0.0f, 0.0f, 0.0f), m_Rotation(g_IdentityQuaternion), m_Name{}, m_UnitId(),
      m_pStartSection(nullptr), m_PlayerIndex(-1)
{
}

AUnitCreateData::~AUnitCreateData() = default;

void AUnitCreateData::SetName(const char* name)
{
    Gimbrel::CopyString(m_Name, sizeof(m_Name), name ? name : "");
}

AUnit* FindUnit(AUnitId id)
{
    AUnitManager* manager =
        id.GetSide() == UNIT_SIDE_SERVER ? g_pServerUnitManager : g_pClientUnitManager;
    return manager ? manager->FindUnit(id) : nullptr;
}

bool IsDemoPlayback()
{
    // Demos are not played back with map packets skipped yet.
    return false;
}

bool WriteUnitRef(Gimbrel::TBitStream& stream, int player, AUnit* unit)
{
    // The base GetGhostId answers the empty id, so a unit whose kind does not override it is
    // written like no unit at all.
    const AUnitId id = unit ? unit->GetGhostId(player) : AUnitId();
    stream.WriteInt32(std::int32_t(id.GetValue()));
    return !stream.HasOverflowed();
}

bool WriteUnitRefById(Gimbrel::TBitStream& stream, int player, AUnitId id)
{
    return WriteUnitRef(stream, player, FindUnit(id));
}

bool ReadUnitRef(Gimbrel::TBitStream& stream, AUnit** unit)
{
    std::int32_t value = 0;
    const bool read = stream.ReadInt32(value);
    // A failed read becomes id 0, which finds no unit. The result tells of the stream alone: a
    // null unit from a sound stream still returns true, so callers must test both.
    AUnitId id(read ? std::uint32_t(value) : 0u);
    // Without its side the id makes FindUnit ask the client manager, whichever side the writer's
    // id carried.
    id.ClearSide();
    *unit = FindUnit(id);
    return !stream.HasOverflowed();
}

bool ReadUnitRefId(Gimbrel::TBitStream& stream, AUnitId* id)
{
    AUnit* unit = nullptr;
    const bool sound = ReadUnitRef(stream, &unit);
    *id = unit ? unit->GetId() : AUnitId();
    return sound;
}

bool GetUnitPositionRelative(AUnit* unit, AUnit*, ABoundingSphere* sphere)
{
    const ABoundingSphere* position = unit ? unit->GetPosition() : nullptr;
    if (!position)
        return false;
    *sphere = *position;
    return true;
}

void FacingRotationFromDirection(const D3DXVECTOR3& direction, D3DXQUATERNION* rotation)
{
    D3DXVECTOR3 side;
    Vec3Cross(&side, direction, g_UnitZ);
    // The cross product is as long as the sine of the angle between direction and vertical, so it
    // needs normalising. For direction (0, 1, 0) side is (1, 0, 0) and up (0, 0, 1), and the
    // matrix is a half turn about z, taking -y to +y.
    D3DXVec3Normalize(&side, &side);
    D3DXVECTOR3 up;
    Vec3Cross(&up, side, direction);
    // Rows (side, direction, up), turned half way about z from the left:
    // the first two rows change sign.
    const D3DXMATRIX matrix(-side.x, -side.y, -side.z, 0.0f,
                            -direction.x, -direction.y, -direction.z, 0.0f,
                            up.x, up.y, up.z, 0.0f,
                            0.0f, 0.0f, 0.0f, 1.0f);
    QuatFromMatrix(rotation, matrix);
}

namespace
{
// The index is the ESpecialMaterial value, so a new kind needs its name at the same place; a name
// left out would be a null pointer, which strcmp cannot take.
const char* const kSpecialMaterialNames[SPECIAL_MATERIAL_COUNT] = {
    "none",     "bounce",   "thrustn",  "thruste", "thrusts", "thrustw", "vthrustn",
    "vthruste", "vthrusts", "vthrustw", "sticky",  "ice",     "rubber",
};
} // namespace

int SpecialMaterialFromName(const char* name)
{
    for (int i = 0; name && i < SPECIAL_MATERIAL_COUNT; ++i)
        if (std::strcmp(name, kSpecialMaterialNames[i]) == 0)
            return i;
    return SPECIAL_MATERIAL_COUNT;
}

const char* GetSpecialMaterialName(int kind)
{
    return kind >= 0 && kind < SPECIAL_MATERIAL_COUNT ? kSpecialMaterialNames[kind] : nullptr;
}
