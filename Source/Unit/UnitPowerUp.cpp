/*
 * Runs the server side of power-ups and loot items. A power-up settles its kind in Create, notes a
 * touching player in OnCollide and is handed over in Update, which also looks for players' units
 * overlapping it. GiveTo then passes the kind to the player's race info, wakes the bodies around
 * and removes the power-up. Items are spawned beside a unit by the drop helpers, are pushed
 * upwards in Create and are then given an inventory item, which they own, or cash.
 */
#include "Unit/UnitPowerUp.h"

#include <algorithm>
#include <cmath>

#include "Gimbrel/Geometry.h"
#include "Inventory/InventoryItem.h"
#include "Network/NetworkBitStream.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Gimbrel/Random.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "World/MapArea.h"

GIMBREL_REGISTER_CREATABLE(AUnitCreateData_PowerUp, AUnitCreateData)
GIMBREL_REGISTER_CREATABLE(ASVUnitPowerUp, ASVUnitActive)
GIMBREL_REGISTER_CREATABLE(ASVUnitItem, ASVUnitActive)

namespace
{

bool IsKnownType(int type)
{
    return type >= 0 && type < POWERUP_TYPE_COUNT;
}

bool WakeUnitBodies(AUnit* unit, void*)
{
    if (!g_pPhysicsManager)
        return false;
    for (int i = 0; i < unit->GetPhysicsObjectCount(); ++i)
        if (APhysicsObject* object = unit->GetPhysicsObject(i); object && object->HasBody())
            g_pPhysicsManager->EnableBody(object, true);
    return true;
}

} // namespace

int ASVUnitPowerUp::PickRandomType(bool allowMystery)
{
    const bool freezeClock = g_pServerGameRulesManager &&
                             g_pServerGameRulesManager->GetState()->HasFlag(AGameRulesState::FLAG_CLOCK_DOWN);
    int choice = POWERUP_SUPERSPEED;
    int place = 0;
    for (int type = POWERUP_MYSTERY; type <= POWERUP_FREEZECLOCK; ++type)
    {
        if ((type == POWERUP_MYSTERY && !allowMystery) || (type == POWERUP_FREEZECLOCK && !freezeClock))
            continue;
        ++place;
        // Gives each allowed kind an equal chance without counting them first. With three allowed,
        // the third wins with 1/3, and the first two, even at 1/2 each before it, keep 1/2 * 2/3 =
        // 1/3.
        if (g_Random.GetFloat() * float(place) < 1.0f)
            choice = type;
    }
    return choice;
}

bool ASVUnitPowerUp::Create(AUnitCreateData* data)
{
    if (data && data->IsKindOf<AUnitCreateData_PowerUp>())
        m_PowerUpType = static_cast<AUnitCreateData_PowerUp*>(data)->m_PowerUpType;
    // An unknown kind is treated as random, and random is resolved here, so the ghost is sent a
    // definite kind. That may be the mystery, which GiveTo resolves on pick-up.
    if (!IsKnownType(m_PowerUpType))
        m_PowerUpType = POWERUP_RANDOM;
    if (m_PowerUpType == POWERUP_RANDOM)
        m_PowerUpType = PickRandomType(true);
    return ASVUnitActive::Create(data);
}

bool ASVUnitPowerUp::OnCollide(APhysicsObject*, APhysicsObject* other, AContactInfo*)
{
    AUnit* unit = other ? FindUnit(other->GetOwner()) : nullptr;
    // Only notes the player; the giving waits for Update, so the unit is not removed in the middle
    // of a contact callback. With several contacts before that, the last player noted gets it.
    if (unit && unit->GetPlayerIndex() >= 0)
        m_CollectingPlayer = unit->GetPlayerIndex();
    return true;
}

void ASVUnitPowerUp::Update(float dt)
{
    ASVUnitActive::Update(dt);
    // The base update may already have removed the unit, in which case it must not be given out as
    // well.
    if (IsMarkedRemoved() || !g_pServerPlayerManager)
        return;
    if (m_CollectingPlayer >= 0)
    {
        if (g_pServerPlayerManager->GetPlayerUnit(m_CollectingPlayer, 0))
        {
            GiveTo(m_CollectingPlayer);
            return;
        }
        // The player's unit has gone since the contact, so the claim is dropped and the overlap
        // test below is open to everyone.
        m_CollectingPlayer = -1;
    }
    // Players are tried in index order, so the lowest index wins when several overlap in the same
    // update.
    for (int player = 0; player < ABasePlayerManager::kMaxPlayers; ++player)
    {
        const ABoundingSphere* sphere = g_pServerPlayerManager->GetPlayerUnitPosition(player, 0);
        if (sphere && SpheresOverlap(*sphere, m_Sphere))
        {
            GiveTo(player);
            return;
        }
    }
}

void ASVUnitPowerUp::GiveTo(int player)
{
    APlayerInfo* info = g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayer(player, 0) : nullptr;
    APlayerRaceInfo* race = info ? info->GetRaceInfo() : nullptr;
    if (!race)
        return;
    int type = m_PowerUpType;
    // Picked into a local, so m_PowerUpType keeps the mystery; passing false rules out drawing the
    // mystery again.
    if (type == POWERUP_RANDOM || type == POWERUP_MYSTERY)
        type = PickRandomType(false);
    const APowerUpType& kind = PowerUpTypeTable[type];
    float time = kind.Time;
    int charges = kind.Charges;
    // Only the same kind stacks, up to its limits: a kind of 3 charges with a maximum of 5, given
    // to a player who holds 4, makes min(7, 5) = 5. Otherwise the kind's own amounts are set.
    if (kind.Stacks && race->GetPowerUpKind() == type)
    {
        charges = std::min(charges + race->GetCharges(), kind.MaxCharges);
        time = std::min(kind.Time + race->GetPowerUpTime(), kind.MaxTime);
    }
    race->SetPowerUp(type, charges, time);
    // Bodies asleep against the power-up would not notice it going, so they are woken as it is
    // removed.
    WakeNearbyBodies();
    Remove();
}

void ASVUnitPowerUp::WakeNearbyBodies()
{
    if (!m_pSection)
        return;
    const float half = 2.0f * m_Sphere.Radius;
    const D3DXVECTOR3 extent(half, half, half);
    const ABoundingBox box(m_Sphere.Centre - extent, m_Sphere.Centre + extent);
    m_pSection->FindEnclosing(box)->ForEachUnitInBox(&WakeUnitBodies, nullptr, box, true, true);
}

void ASVUnitPowerUp::WriteGhost(ANetworkBitStream& stream, int player, bool full)
{
    // The kind goes out before the base data, and the ghost has to read it in that order. Partial
    // updates leave it out, since it does not change after Create.
    if (full)
        stream.WriteUInt8(std::uint32_t(m_PowerUpType + 1));
    ASVUnitActive::WriteGhost(stream, player, full);
}

ASVUnitItem::~ASVUnitItem()
{
    delete m_pInventoryItem;
}

bool ASVUnitItem::Create(AUnitCreateData* data)
{
    const bool result = ASVUnitActive::Create(data);
    // The base Create has to come first, as it makes the object pushed here. The force is the
    // impulse times the step rate: at 60 steps a second it is 300, which over one step of 1/60
    // gives 5.
    if (result && m_ObjectCount > 0 && g_pPhysicsManager)
        g_pPhysicsManager->AddForce(&m_pObjects[0],
                                    D3DXVECTOR3(0.0f, 0.0f, kPopImpulse * g_pPhysicsManager->GetStepRate()));
    return result;
}

bool ASVUnitItem::OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact)
{
    AUnit* unit = other ? FindUnit(other->GetOwner()) : nullptr;
    if (unit && (unit->IsKindOf<ASVUnitControllable>() || unit->IsKindOf<ASVUnitItem>()))
        return false;
    return ASVUnitActive::OnCollide(own, other, contact);
}

void ASVUnitItem::SetInventoryItem(AInventoryItem* item)
{
    // Setting the item already held must not delete it; a different one, or null, replaces and
    // deletes the old.
    if (item != m_pInventoryItem)
        delete m_pInventoryItem;
    m_pInventoryItem = item;
}

ASVUnitItem* SpawnItemNear(AUnit* unit)
{
    const ABoundingSphere* sphere = unit ? unit->GetPosition() : nullptr;
    AMapArea* area = unit ? unit->GetMapArea() : nullptr;
    if (!sphere || !area || !area->GetRootSection() || !g_pServerUnitManager)
        return nullptr;
    const D3DXVECTOR3 v = unit->GetVelocity();
    // The horizontal velocity turned a quarter about z.
    D3DXVECTOR3 side(-v.y, v.x, 0.0f);
    const float length = D3DXVec3Length(&side);
    // A slow unit, or one moving straight up or down, has no usable sideways direction, and
    // dividing by a zero length has to be avoided. A velocity of (10, 0, 5) gives side (0, 1, 0),
    // so the item appears at the centre plus (0, 7, 7).
    if (D3DXVec3Length(&v) < 0.1f || length <= 0.0f)
        side = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    else
        side /= length;
    AUnitCreateData data;
    data.m_Position = sphere->Centre + side * kItemDropDistance + D3DXVECTOR3(0.0f, 0.0f, kItemDropDistance);
    data.m_pStartSection = area->GetRootSection();
    AUnit* item = g_pServerUnitManager->CreateUnitByName("item", &data);
    return item && item->IsKindOf<ASVUnitItem>() ? static_cast<ASVUnitItem*>(item) : nullptr;
}

// The inventory item is taken over in both outcomes, so after a null result the caller's pointer
// is no longer valid.
ASVUnitItem* DropInventoryItem(AInventoryItem* item, AUnit* unit)
{
    ASVUnitItem* made = SpawnItemNear(unit);
    if (made)
        made->SetInventoryItem(item);
    else
        delete item;
    return made;
}

// A null result means that the amount was placed nowhere, and only the caller can still account
// for it.
ASVUnitItem* DropCash(int amount, AUnit* unit)
{
    ASVUnitItem* made = SpawnItemNear(unit);
    if (made)
        made->SetCash(amount);
    return made;
}
