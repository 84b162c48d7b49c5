// Stand-in managers for the whole creation table: the registry names and
// class priorities of the game's managers, each with the tasks (priority,
// runs while paused) of the real one and bodies that only record their
// calls. Registered below the real manager kinds; tests and benchmarks pick
// them out of a creation table with IsManagerStub.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Root/Manager.h"
#include "Root/SystemManager.h"

namespace ManagerStubs
{

// Task priority of a networked manager's main task: the server or client one.
constexpr int kSided = -1;

struct StubDesc
{
    const char* name;
    int classPriority;
    bool networked;
    int taskA;      // 0: none; kSided for a networked main task
    bool pausedA;   // networked: the client instance only
    int taskB;      // 0: none
    bool pausedB;
};

// The game's manager classes, last created first (a test compares them with
// the real creation order), and two classes that order does not know.
inline constexpr StubDesc kStubDescs[] = {
    {"AInputManager", -110, false, 1400, true, 0, false},
    {"AGuiManager", -109, false, 5500, true, 0, false},
    {"ACharacterManager", -10, false, 0, false, 0, false},
    {"AMusicManager", -10, false, 5500, true, 0, false},
    {"AUnitTypeManager", -10, false, 0, false, 0, false},
    {"AUnitNameManager", -10, true, 0, false, 0, false},
    {"AUnitManager", -10, true, kSided, false, 0, false},
    {"ACampaignManager", -10, false, 0, false, 0, false},
    {"AServerPlayerManager", -5, false, 3500, false, 0, false},
    {"AClientPlayerManager", -5, false, 5500, false, 0, false},
    {"AInventoryEquipTypeManager", -3, false, 0, false, 0, false},
    {"AItemGenerator", -2, false, 0, false, 0, false},
    {"AItemTypeManager", -1, false, 0, false, 0, false},
    {"AZetaTestManager", 0, false, 0, false, 0, false},
    {"AGameLoader", 0, false, 0, false, 0, false},
    {"AClientGameRulesManager", 0, false, 5500, false, 0, false},
    {"AParticleSystemManager", 0, false, 6500, false, 0, false},
    {"ASpcMatEffectManager", 0, false, 5500, false, 0, false},
    {"ABeamManager", 0, false, 3500, false, 0, false},
    {"ANetworkedManager", 0, true, 0, false, 0, false},
    {"AServerGameRulesManager", 0, false, 3500, false, 0, false},
    {"ANetworkManager", 0, false, 2500, false, 4500, false},
    {"AItemCategoryManager", 0, false, 0, false, 0, false},
    {"AWorldMapManager", 0, true, kSided, false, 0, false},
    {"APhysicsManager", 0, false, 3500, false, 0, false},
    {"ACollisionModelManager", 0, false, 0, false, 0, false},
    {"ACommonManager", 0, false, 0, false, 0, false},
    {"AClientManager", 0, false, 0, false, 0, false},
    {"ACameraManager", 0, false, 0, false, 0, false},
    {"AModelManager", 0, false, 0, false, 0, false},
    {"AServerManager", 0, false, 0, false, 0, false},
    {"AGameStateManager", 0, true, kSided, true, 1500, true},
    {"AAlphaTestManager", 0, false, 0, false, 0, false},
    {"ATextureManager", 10, false, 0, false, 0, false},
    {"AEffectManager", 10, false, 0, false, 0, false},
    {"ASoundManager", 10, false, 5500, true, 0, false},
    {"AModelTextureEffectPool", 100, false, 0, false, 0, false},
    {"ALevelListManager", 150, false, 7500, false, 0, false},
    {"ALocaleManager", 3000, false, 0, false, 0, false},
    {"ARenderManager", 5000, false, 6600, false, 0, false},
};
inline constexpr int kStubDescCount = int(sizeof(kStubDescs) / sizeof(kStubDescs[0]));

// Where calls are recorded (null: nowhere, as in benchmarks).
inline std::vector<std::string>* g_pLog = nullptr;
// A task with this label requests quit when it runs.
inline std::string g_QuitAt;

inline void Record(const std::string& text)
{
    if (g_pLog)
        g_pLog->push_back(text);
    if (!g_QuitAt.empty() && text == g_QuitAt)
        ASystemManager::RequestQuit();
}

class StubTask : public ATask
{
public:
    StubTask(int priority, bool paused, Gimbrel::TClassInfo* owner, std::string label)
        : ATask(priority, paused), m_pOwner(owner), m_Label(std::move(label))
    {
    }
    void Run(float) override
    {
        if (g_pLog || !g_QuitAt.empty())
            Record(m_Label);
    }
    Gimbrel::TClassInfo* GetOwnerClassInfo() const override { return m_pOwner; }

private:
    Gimbrel::TClassInfo* m_pOwner;
    std::string m_Label;
};

template <int N>
class Stub : public std::conditional_t<kStubDescs[N].networked, ANetworkedManager, ACommonManager>
{
    GIMBREL_CLASS(Stub)
public:
    using Base = std::conditional_t<kStubDescs[N].networked, ANetworkedManager, ACommonManager>;

    Stub()
    {
        const StubDesc& desc = kStubDescs[N];
        std::string label = desc.name;
        bool client = false;
        if constexpr (kStubDescs[N].networked)
        {
            this->SetServerSide(g_NetworkedCreationMode != kCreatingClientSide);
            client = g_NetworkedCreationMode == kCreatingClientSide;
            label += client ? "/c" : "/s";
        }
        m_Label = label;
        Record("create " + label);
        if (desc.taskA)
        {
            const int priority = desc.taskA == kSided ? NetworkedTaskPriority() : desc.taskA;
            const bool paused = desc.networked ? (desc.pausedA && client) : desc.pausedA;
            m_Tasks[m_TaskCount++] = new StubTask(priority, paused, &s_ClassInfo, label);
        }
        if (desc.taskB)
        {
            const bool paused = desc.networked ? (desc.pausedB && client) : desc.pausedB;
            m_Tasks[m_TaskCount++] = new StubTask(desc.taskB, paused, &s_ClassInfo, label + " second");
        }
    }
    ~Stub() override
    {
        Record("delete " + m_Label);
        for (int i = 0; i < m_TaskCount; ++i)
            delete m_Tasks[i];
    }
    int GetTaskCount() override { return m_TaskCount; }
    ATask* GetTask(int index) override
    {
        return m_TaskCount == 0 ? nullptr : m_Tasks[index == 0 || m_TaskCount == 1 ? 0 : 1];
    }

private:
    std::string m_Label;
    StubTask* m_Tasks[2] = {nullptr, nullptr};
    int m_TaskCount = 0;
};

template <int N>
bool RegisterOne()
{
    Gimbrel::TClassInfo* parent = kStubDescs[N].networked ? ANetworkedManager::StaticClassInfo()
                                                      : ACommonManager::StaticClassInfo();
    Stub<N>::s_ClassInfo.Register(kStubDescs[N].name, parent, &Gimbrel::CreateObject<Stub<N>>, 1,
                                  kStubDescs[N].classPriority, uint32_t(sizeof(Stub<N>)), nullptr, nullptr);
    return true;
}

template <int... N>
bool RegisterAll(std::integer_sequence<int, N...>)
{
    return (RegisterOne<N>() && ...);
}

inline const bool s_Registered = RegisterAll(std::make_integer_sequence<int, kStubDescCount>());

template <int... N>
bool IsStubRecord(const Gimbrel::TClassInfo* info, std::integer_sequence<int, N...>)
{
    return ((info == Stub<N>::StaticClassInfo()) || ...);
}

inline bool IsManagerStub(const Gimbrel::TClassInfo* info)
{
    return IsStubRecord(info, std::make_integer_sequence<int, kStubDescCount>());
}

// The sorted creation table of the whole registry, stubs only (or, with
// stubs false, everything but the stubs).
inline void CollectSorted(ACreationTable& table, bool stubs)
{
    CollectManagerClasses(ABaseManager::StaticClassInfo(), table);
    SortCreationTable(table);
    int kept = 0;
    for (int i = 0; i < table.count; ++i)
    {
        if (IsManagerStub(table.entries[i]) == stubs)
            table.entries[kept++] = table.entries[i];
    }
    table.count = kept;
}

} // namespace ManagerStubs
