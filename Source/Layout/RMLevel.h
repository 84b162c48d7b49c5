// A level: the tree of spaces under one root, the numbers that identify
// them, and the walks and queries over the tree.
#pragma once

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Object.h"
#include "Layout/RMStringPattern.h"
#include "Layout/RMUserData.h"

#include <cstdint>
#include <functional>
#include <map>

class RMSpace;
class RMSpaceType;
namespace Gimbrel
{
class TXmlElement;
class TXmlReader;
}

// Level files whose space tree is deeper, or whose rooms hang on each other
// in a longer chain, are refused (generated and built levels stay far below).
constexpr int kRMMaxSpaceTreeDepth = 256;
constexpr int kRMMaxAttachChain = 4096;

class RMLevel : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMLevel)

    using IdMap = std::map<std::uint32_t, RMSpace*, std::less<std::uint32_t>,
                           RMStdAllocator<std::pair<const std::uint32_t, RMSpace*>>>;

    // An empty level whose root (an RMSpace, SpaceId 1) and every storage
    // come from the allocator. Use CreateRMLevel.
    explicit RMLevel(Gimbrel::TAllocator* allocator);
    ~RMLevel() override;

    RMLevel(const RMLevel&) = delete;
    RMLevel& operator=(const RMLevel&) = delete;

    // A space of the class (a creatable class at or below RMSpace) under
    // the parent, or under the root when no parent is given; null when the
    // class cannot be made. Initialise is not called.
    RMSpace* CreateSpace(const Gimbrel::TClassInfo* spaceClass, RMSpaceType* type, RMSpace* parent);
    // A bare instance of the class belonging to this level: no id, type or
    // parent yet (the level-file reader fills them in).
    RMSpace* CreateSpaceInstance(const Gimbrel::TClassInfo* spaceClass);
    // Runs Initialise; on failure destroys the space and returns false.
    bool InitialiseSpace(RMSpace* space);
    // Destroys the space with its subtree; null is accepted.
    void DestroySpace(RMSpace* space);

    RMSpace* FindSpace(std::uint32_t spaceId) const;
    // Records the space under its SpaceId, replacing any earlier entry.
    void RecordSpaceId(RMSpace* space);
    // Removes the space's entry when it names this space.
    void ForgetSpaceId(const RMSpace* space);

    // A space of exactly the class, uniformly at random (one draw of the RM
    // manager's generator per candidate); null when there is none.
    RMSpace* GetRandomSpace(const Gimbrel::TClassInfo* spaceClass) const;
    // Stores up to capacity spaces whose bounds overlap the box, of exactly
    // the class (or any), other than the excluded one; subtrees whose root
    // misses the box are skipped. Returns the count stored.
    int QuerySpacesInBox(RMSpace** out, int capacity, const ABoundingBox& box, const Gimbrel::TClassInfo* spaceClass,
                         const RMSpace* excluded) const;

    // Raises the placement revision, computes every placement once, then
    // connects neighbours on every space.
    void Update();
    void UpdateAndComputeBounds();

    void SetGameTypes(const char* text);
    bool SupportsGameType(const char* gameType) const;
    void SetDefaultGameType(const char* text);

    // The level's part of the level file (see RMLevelFile.h): reading
    // replaces the whole tree by the file's spaces.
    bool ReadXml(Gimbrel::TXmlReader* reader);
    bool WriteXml(Gimbrel::TXmlElement element);

    // The root and its tree go; the level has no root until SetRoot.
    void DestroyRoot();
    void SetRoot(RMSpace* root) { m_pRoot = root; }

    RMSpace* GetRoot() const { return m_pRoot; }
    Gimbrel::TAllocator* GetAllocator() const { return m_pAllocator; }
    std::int32_t GetNextSpaceId() const { return m_NextSpaceId; }
    void SetNextSpaceId(std::int32_t id) { m_NextSpaceId = id; }
    // The id the next created space receives, never 0; the counter moves on.
    // Once it has passed the largest id (or is out of range) the lowest id
    // not in use is handed out.
    std::uint32_t TakeNextSpaceId();
    RMUserData& GetUserData() { return m_UserData; }
    const RMUserData& GetUserData() const { return m_UserData; }
    RMStringPattern& GetGameTypes() { return m_GameTypes; }
    const RMStringPattern& GetGameTypes() const { return m_GameTypes; }
    const char* GetDefaultGameType() const { return m_DefaultGameType.c_str(); }
    std::int32_t GetPlacementRevision() const { return m_PlacementRevision; }
    std::int32_t GetLinksRevision() const { return m_LinksRevision; }
    void IncreaseLinksRevision() { ++m_LinksRevision; }
    int GetSpaceIdCount() const { return static_cast<int>(m_IdMap.size()); }

private:
    IdMap m_IdMap;
    RMStringPattern m_GameTypes;
    RMString m_DefaultGameType;
    RMUserData m_UserData;
    Gimbrel::TAllocator* m_pAllocator;
    RMSpace* m_pRoot;
    std::int32_t m_NextSpaceId;
    std::int32_t m_PlacementRevision;
    std::int32_t m_LinksRevision;
};

// A new level from the allocator; null when it cannot be made.
RMLevel* CreateRMLevel(Gimbrel::TAllocator* allocator);
// Destroys the level (its tree too) and frees it; null is accepted.
void DestroyRMLevel(RMLevel* level);
