/*
 * Keeps a set number of units alive around a server-side spawner. Create sizes the slot list from
 * the type's spawn block; Update counts one timer down and refills at most one empty slot per
 * walk. SpawnOne is the step a derived spawner replaces, as the power-up spawner does, while
 * FillCreateData and CreateOnServer are shared. The setters write the same slots and timer that
 * Update works on, so a change shows at a later update.
 */
#include "Unit/UnitSpawn.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Root/SystemManager.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPowerUp.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"
#include "World/MapArea.h"

GIMBREL_REGISTER_CREATABLE(ASVUnitSpawn, ASVUnit)
GIMBREL_REGISTER_CREATABLE(ASVUnitSpawnPowerUp, ASVUnitSpawn)

bool ASVUnitSpawn::Create(AUnitCreateData* data)
{
    ASVUnit::Create(data);
    m_Sphere = ABoundingSphere(data->m_Position, kRadius);
    if (data->m_pStartSection)
        data->m_pStartSection->AddUnit(this);
    const AUnitSpawnTypeData* spawn = GetType() ? GetType()->GetTypeData<AUnitSpawnTypeData>() : nullptr;
    if (spawn && spawn->m_SpawnCount > 0)
        m_Slots.assign(std::size_t(spawn->m_SpawnCount), AUnitId());
    return true;
}

void ASVUnitSpawn::Update(float dt)
{
    m_SpawnTimer -= dt;
    if (m_SpawnTimer >= 0.0f || m_Slots.empty())
        return;
    // The wait is set before the walk and replaced after a spawn attempt. With three empty slots
    // and a delay of 5, attempts come about 5 seconds apart; once all are filled, walks come about
    // one second apart.
    m_SpawnTimer = kWalkPeriod;
    for (AUnitId& slot : m_Slots)
    {
        // A unit marked for removal still counts until the sweep.
        if (FindUnit(slot))
            continue;
        AUnit* unit = SpawnOne();
        // A failed creation stores the empty id, so the slot is tried again after the spawn delay.
        slot = unit ? unit->GetId() : AUnitId();
        m_SpawnTimer = m_SpawnDelay;
        return;
    }
}

void ASVUnitSpawn::FillCreateData(AUnitCreateData& data, const D3DXVECTOR3& position) const
{
    data.m_Position = position;
    data.m_Rotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    data.m_pStartSection = m_pSection;
}

AUnit* ASVUnitSpawn::CreateOnServer(AUnitType* type, AUnitCreateData& data) const
{
    return type && g_pServerUnitManager ? g_pServerUnitManager->CreateUnit(type, &data) : nullptr;
}

AUnit* ASVUnitSpawn::SpawnOne()
{
    const AUnitSpawnTypeData* spawn = GetType() ? GetType()->GetTypeData<AUnitSpawnTypeData>() : nullptr;
    AUnitType* type = spawn ? spawn->PickSpawnType() : nullptr;
    if (!type)
        return nullptr;
    // Separate statements fix the order of the draws; as constructor arguments they could be
    // evaluated in any order.
    const float sx = g_Random.GetSignedFloat();
    const float sy = g_Random.GetSignedFloat();
    const float sz = g_Random.GetSignedFloat();
    const D3DXVECTOR3 offset(sx * m_RandomRange.x, sy * m_RandomRange.y, sz * m_RandomRange.z);
    AUnitCreateData data;
    FillCreateData(data, m_Sphere.Centre + offset);
    return CreateOnServer(type, data);
}

void ASVUnitSpawn::SetSpawnCount(int count)
{
    if (count < 0)
    {
        const D3DXVECTOR3& c = m_Sphere.Centre;
        LogWarning("Spawner '%s' at (%.1f, %.1f, %.1f): SpawnCount %i is below 0, using 0\n",
                   GetType() ? GetType()->GetName() : "", double(c.x), double(c.y), double(c.z), count);
        count = 0;
    }
    // Growing from 3 to 5 keeps the first three ids and adds two empty slots.
    m_Slots.resize(std::size_t(count), AUnitId());
}

void ASVUnitSpawn::SetSpawnDelay(float seconds)
{
    m_SpawnDelay = seconds;
}

void ASVUnitSpawn::SetInitialDelay(float seconds)
{
    // Overwrites the running timer, so it acts as an initial delay only before the first spawn.
    m_SpawnTimer = seconds;
}

void ASVUnitSpawn::SetRandomRange(float range)
{
    m_RandomRange.x = range;
    m_RandomRange.y = range;
}

AUnit* ASVUnitSpawnPowerUp::SpawnOne()
{
    AUnitType* type = g_pUnitTypeManager ? g_pUnitTypeManager->FindType("powerup_generic") : nullptr;
    if (!type)
        return nullptr;
    AUnitCreateData_PowerUp data;
    FillCreateData(data, m_Sphere.Centre + D3DXVECTOR3(0.0f, 0.0f, kDropHeight * g_Random.GetFloat()));
    data.m_PowerUpType = m_PowerUpKind;
    return CreateOnServer(type, data);
}

void ASVUnitSpawnPowerUp::SetPowerUpKind(int kind)
{
    m_PowerUpKind = kind;
}
