/*
 * Keeps a table of unit ids and, on a fixed period, tries to fill one free entry with a new unit
 * dropped into a random map room. Nothing clears an entry when its unit disappears; an id that
 * FindUnit no longer resolves counts as free at the next attempt. Start has to run before Update,
 * since until then m_Maximum is 0 and an attempt gives up at once.
 */
#include "Rules/PowerUpSpawner.h"

#include <algorithm>

#include "Gimbrel/Random.h"
#include "Root/SystemManager.h"
#include "Rules/RulesWorld.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

GIMBREL_REGISTER_CLASS_EX(APowerUpSpawner, Gimbrel::TObject, GIMBREL_FACTORY(APowerUpSpawner), 1, 0, nullptr,
                          nullptr)

APowerUpSpawner::APowerUpSpawner() = default;
APowerUpSpawner::~APowerUpSpawner() = default;

void APowerUpSpawner::Start(const AGameRulesCreateData&)
{
    m_SlotsInUse = kMaxPowerUps;
    m_Maximum = kMaxPowerUps;
    std::fill(m_Units, m_Units + kMaxPowerUps, AUnitId());
    m_Timer = 0.0f;
}

void APowerUpSpawner::Update(float dt)
{
    m_Timer += dt;
    if (m_Timer > kAttemptPeriod)
    {
        m_Timer = 0.0f;
        TrySpawn();
    }
}

void APowerUpSpawner::TrySpawn()
{
    int existing = 0;
    int freeSlot = -1;
    for (int i = 0; i < m_Maximum; ++i)
    {
        if (FindUnit(m_Units[i]))
            ++existing;
        else if (freeSlot < 0)
            freeSlot = i;
    }
    AMapArea* area = GetServerMapArea();
    AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    if (existing >= m_Maximum || freeSlot < 0 || !graph || graph->GetRoomCount() == 0)
        return;

    const AMapRoomNode* room = graph->GetRoom(g_Random.GetInt(0, graph->GetRoomCount() - 1));
    const AOrientedBox& box = room->GetBox();
    // Keeps the drop kEdgeMargin away from the sides: an extent of 10 gives 4 either side of the
    // centre, and one of 2 or less gives 0 instead of a negative range.
    const float a1 = std::max(0.0f, 0.5f * box.GetExtent(0) - kEdgeMargin);
    const float a2 = std::max(0.0f, 0.5f * box.GetExtent(1) - kEdgeMargin);
    const float u = g_Random.GetSignedFloat() * a1;
    const float v = g_Random.GetSignedFloat() * a2;
    const D3DXVECTOR3 drop = box.Centre + box.GetAxis(0) * u + box.GetAxis(1) * v + box.GetAxis(2) * box.GetExtent(2);

    float distance = kRayLength;
    const D3DXVECTOR3 down(0.0f, 0.0f, -1.0f);
    if (!RayCastUnits(area->GetRootSection(), drop, down, kRayLength, &distance, nullptr) ||
        distance <= kMinDropHeight)
        return;

    AUnitType* type = g_pUnitTypeManager ? g_pUnitTypeManager->FindType(kUnitType) : nullptr;
    AUnitCreateData data;
    data.m_Position = drop;
    data.m_Rotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    data.m_pStartSection = area->GetRootSection();
    AUnit* unit = type && g_pServerUnitManager ? g_pServerUnitManager->CreateUnit(type, &data) : nullptr;
    // A failed creation stores an empty id, so the slot stays free for a later attempt.
    m_Units[freeSlot] = unit ? unit->GetId() : AUnitId();
}
