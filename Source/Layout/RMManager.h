// The root of the level-layout library: owns every space type and layout
// read from the definition files, the random generator that all level
// generation draws from, the interpolation function of animated placements
// and the portal type manager; turns a layout info into a new level.
#pragma once

#include "Gimbrel/Object.h"
#include "Gimbrel/Random.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMSpaceType.h"
#include "Layout/RMTransform.h"

#include <cstring>
#include <map>

class RMLayout;
class RMLayoutInfo;
class RMLevel;
class RMSpaceTypeCollection;
class RMStringPattern;

// A registry key: a name cut to 29 characters, ordered byte by byte.
struct RMName
{
    char text[kRMNameSize];

    explicit RMName(const char* name);
};

struct RMNameLess
{
    bool operator()(const RMName& a, const RMName& b) const { return std::strcmp(a.text, b.text) < 0; }
};

class RMManager : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMManager)

    using SpaceTypeMap = std::map<RMName, RMSpaceType*, RMNameLess,
                                  RMStdAllocator<std::pair<const RMName, RMSpaceType*>>>;
    using LayoutMap = std::map<RMName, RMLayout*, RMNameLess, RMStdAllocator<std::pair<const RMName, RMLayout*>>>;

    // Everything the manager owns comes from the allocator. Use
    // CreateRMManager.
    explicit RMManager(Gimbrel::TAllocator* allocator);
    ~RMManager() override;

    RMManager(const RMManager&) = delete;
    RMManager& operator=(const RMManager&) = delete;

    // Numbers the registered types 1, 2, ... in name order.
    void NumberSpaceTypes();
    // Null for 0 and for numbers past the last type.
    RMSpaceType* GetSpaceTypeByNumber(int number) const;
    // The type of that name; with a class only when the type's class is
    // exactly that class. A miss is logged when report is set.
    RMSpaceType* FindSpaceType(const char* name, const Gimbrel::TClassInfo* typeClass, bool report) const;
    RMLayout* FindLayout(const char* name) const;
    // The registered type of that name (any class), or a new one of the
    // class (a creatable class at or below RMSpaceType); null when the class
    // cannot be made.
    RMSpaceType* GetOrCreateSpaceType(const char* name, const Gimbrel::TClassInfo* typeClass);
    // The same for layouts (classes at or below RMLayout).
    RMLayout* GetOrCreateLayout(const char* name, const Gimbrel::TClassInfo* layoutClass);
    // Removes the layout from the registry and destroys it.
    void DestroyLayout(RMLayout* layout);
    // Appends, in name order, every type of the class or a kind of it (any
    // type without a class) whose name matches the pattern (an empty
    // pattern lets every name through), each with its Chance.
    void CollectSpaceTypes(RMSpaceTypeCollection* collection, const RMStringPattern& pattern,
                           const Gimbrel::TClassInfo* typeClass) const;
    // A level generated from the layout info with its seed, or null (then
    // nothing is left behind).
    RMLevel* GenerateLevel(RMLayoutInfo& info, Gimbrel::TAllocator* allocator);
    void DestroyLevel(RMLevel* level);

    Gimbrel::TAllocator* GetAllocator() const { return m_pAllocator; }
    const SpaceTypeMap& GetSpaceTypes() const { return m_SpaceTypes; }
    const LayoutMap& GetLayouts() const { return m_Layouts; }

private:
    Gimbrel::TAllocator* m_pAllocator;

public:
    // Every random choice of level generation draws from this generator,
    // re-seeded for each generated level.
    Gimbrel::TRandom m_Random;

private:
    SpaceTypeMap m_SpaceTypes;
    LayoutMap m_Layouts;

public:
    // Blend factor of animated placements; null until start-up installs it.
    RMInterpolationFunction m_pInterpolationFunction;
};

extern RMManager* g_pRMManager;

// Makes the manager from the allocator; it becomes g_pRMManager.
RMManager* CreateRMManager(Gimbrel::TAllocator* allocator);
void DestroyRMManager();
// Installs the road-curve parameter between the two planes as the manager's
// interpolation function (start-up does this once the manager exists).
void InstallRMRoadCurveInterpolation();
// Reads every "rdef", "rcfg" and "rmap" file of the folder; always true.
bool LoadRMDefinitionFiles(const char* folder);

// The RM manager's allocator, or the layout memory group's when there is
// no manager.
Gimbrel::TAllocator* RMGetManagerAllocator();
