// Units through the real managers against bare baselines: creating and
// removing 1000 units a step (against new/delete of the same objects),
// looking units up by id, and a prefix trigger over 1000 names (against a
// std::map lower_bound walk of the same keys).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Root/Manager.h"
#include "Unit/Trigger.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitNameManager.h"

namespace
{

constexpr int kUnits = 1000;

int s_Handled = 0;

class ASVBenchUnit : public ASVUnit
{
    GIMBREL_CLASS(ASVBenchUnit)
public:
    bool HandleCommand(const char*, const char*) override
    {
        ++s_Handled;
        return true;
    }
};
GIMBREL_REGISTER_CREATABLE(ASVBenchUnit, ASVUnit)

// Both sides' unit and name managers, made as the system manager makes them.
class Sides
{
public:
    Sides()
    {
        for (int mode = 1; mode <= 2; ++mode)
        {
            g_NetworkedCreationMode = mode;
            m_Managers.push_back(new AUnitManager());
            m_Managers.push_back(new AUnitNameManager());
        }
        g_NetworkedCreationMode = 0;
    }
    ~Sides()
    {
        for (auto it = m_Managers.rbegin(); it != m_Managers.rend(); ++it)
            delete *it;
    }

private:
    std::vector<ABaseManager*> m_Managers;
};

AUnit* CreateBenchUnit(const char* name)
{
    AUnitCreateData data;
    data.SetName(name);
    return g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVBenchUnit::StaticClassInfo(), &data);
}

void BM_CreateRemoveThroughManager(benchmark::State& state)
{
    Sides sides;
    std::vector<AUnit*> units(kUnits);
    for (auto _ : state)
    {
        for (AUnit*& unit : units)
            unit = CreateBenchUnit("");
        for (AUnit* unit : units)
            unit->Remove();
        g_pServerUnitManager->RemoveMarkedUnits();
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_CreateRemoveThroughManager);

// The floor: new and delete of the same objects.
void BM_NewDeleteSameUnits(benchmark::State& state)
{
    std::vector<AUnit*> units(kUnits);
    for (auto _ : state)
    {
        for (AUnit*& unit : units)
            unit = new ASVBenchUnit();
        benchmark::DoNotOptimize(units.data());
        for (AUnit* unit : units)
            delete unit;
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_NewDeleteSameUnits);

void BM_FindUnit(benchmark::State& state)
{
    Sides sides;
    std::vector<AUnitId> ids;
    for (int i = 0; i < kUnits; ++i)
        ids.push_back(CreateBenchUnit("")->GetId());
    for (auto _ : state)
    {
        for (AUnitId id : ids)
            benchmark::DoNotOptimize(FindUnit(id));
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_FindUnit);

std::string NameOf(int i)
{
    char name[20];
    std::snprintf(name, sizeof(name), "unit%03i", i);
    return name;
}

void BM_PrefixTriggerFire(benchmark::State& state)
{
    Sides sides;
    for (int i = 0; i < kUnits; ++i)
        CreateBenchUnit(NameOf(i).c_str());
    ATrigger trigger;
    trigger.SetTarget("unit5*#ping");
    s_Handled = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(trigger.Fire());
    if (s_Handled != int(state.iterations()) * 100)
        state.SkipWithError("the prefix reached the wrong units");
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PrefixTriggerFire);

// The floor: the same keys in a std::map, walked from lower_bound while
// they begin with the prefix.
void BM_MapLowerBoundWalk(benchmark::State& state)
{
    std::map<std::string, AUnit*> names;
    std::vector<ASVBenchUnit> units(kUnits);
    for (int i = 0; i < kUnits; ++i)
        names.emplace(NameOf(i), &units[std::size_t(i)]);
    s_Handled = 0;
    for (auto _ : state)
    {
        const std::string prefix = "unit5";
        for (auto it = names.lower_bound(prefix);
             it != names.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
            it->second->HandleCommand("ping", "");
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_MapLowerBoundWalk);

} // namespace
