// The space tree: every part of a level (rooms, entities, entity chains,
// volumes, terrain) is a space with a placement, bounds, an optional space
// type, a number unique within its level, user data and child spaces.
#pragma once

#include "Gimbrel/Geometry.h"
#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"
#include "Layout/RMTransform.h"
#include "Layout/RMUserData.h"

#include <cstdint>

namespace Gimbrel
{
class TXmlElement;
class TBitStream;
class TXmlReader;
} // namespace Gimbrel
class RMLevel;
class RMOOBoxSet;
class RMSpaceType;

class RMSpace : public Gimbrel::TObject, public Gimbrel::TDList<RMSpace>::Node
{
public:
    GIMBREL_CLASS(RMSpace)

    // Storage of the space (user data, and what kinds keep) comes from the
    // allocator, the level's.
    explicit RMSpace(Gimbrel::TAllocator* allocator);
    // Destroys the children, leaves the level's id map and the parent's
    // child list.
    ~RMSpace() override;

    RMSpace(const RMSpace&) = delete;
    RMSpace& operator=(const RMSpace&) = delete;

    virtual void SetWorldPlacement(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation,
                                   const D3DXVECTOR3& extents);
    virtual void SetLocalPlacement(RMSpace* parent, const D3DXVECTOR3& position, const D3DXQUATERNION& rotation,
                                   const D3DXVECTOR3& extents);
    // Called once after generation or editing made the space.
    virtual bool Initialise();
    virtual void ReleaseLinks();
    virtual void SetUserName(const char* name);
    // Sets the z of the position to the space's height at its x and y
    // (terrain); other spaces leave it.
    virtual void QueryHeight(D3DXVECTOR3* position);
    virtual void FreeCache();
    // Whether the space's solid parts overlap the box set placed by the
    // transform.
    virtual bool Intersects(const RMOOBoxSet* boxes, const RMTransform* transform);
    virtual bool WriteToStream(Gimbrel::TBitStream* stream);
    virtual bool ReadFromStream(Gimbrel::TBitStream* stream);
    virtual bool ReadXml(Gimbrel::TXmlReader* reader);
    virtual bool WriteXml(Gimbrel::TXmlElement element);
    virtual bool ReadXmlChildren(Gimbrel::TXmlReader* reader);
    virtual bool ReadXmlAttributes(Gimbrel::TXmlReader* reader);
    virtual bool ReadXmlChild(Gimbrel::TXmlReader* reader);
    // Recomputes placement and bounds from the space's own fields and its
    // parent's placement.
    virtual void UpdatePlacement();
    // Drops the links to neighbouring spaces that ConnectNeighbours finds
    // again; the level drops them everywhere before any space connects, so
    // that the joins depend on the placements alone and never on the links
    // a file held.
    virtual void DisconnectNeighbours();
    // Re-detects links to neighbouring spaces after placements changed.
    virtual void ConnectNeighbours();
    // Drops links to spaces that no longer exist.
    virtual void ValidateLinks();
    // The space whose placement this one's is computed from (a room's
    // attached room), or null.
    virtual RMSpace* GetPlacementSource() const;

    // Runs UpdatePlacement unless the placement is current for the level's
    // revision or is being computed; true when it ran. Stale sources are
    // placed first, the farthest first, so a long attach chain is walked
    // here instead of recursing through the placements.
    bool UpdateIfStale();
    // The same with the links revision and ValidateLinks.
    bool ValidateIfStale();
    void MarkStale() { m_PlacementMark = 0; }

    void SetLevel(RMLevel* level) { m_pLevel = level; }
    // A plain store; no child list changes.
    void SetParent(RMSpace* parent) { m_pParent = parent; }
    void SetTransform(const RMTransform& transform) { m_Transform = transform; }
    void SetBounds(const ABoundingBox& bounds) { m_Bounds = bounds; }
    void SetSpaceId(std::uint32_t id) { m_SpaceId = id; }
    // Takes the level's next id.
    void AssignSpaceId();
    // Appends the space to the children; it takes the space as its own.
    void AddChild(RMSpace* child);
    // Stores the type and copies its user data into the space's.
    void SetSpaceType(RMSpaceType* type);
    void CopyUserData(const RMUserData& userData);
    // Deletes the whole subtree below the space, deepest first, without
    // recursion.
    void DestroyChildren();
    // Bounds := the empty box grown by each direct child's bounds.
    void ComputeBoundsFromChildren();

    const ABoundingBox& GetBounds() const { return m_Bounds; }
    const RMTransform& GetTransform() const { return m_Transform; }
    RMLevel* GetLevel() const { return m_pLevel; }
    RMSpace* GetParent() const { return m_pParent; }
    RMSpaceType* GetSpaceType() const { return m_pSpaceType; }
    // The type name read from a file when no such type exists; "" otherwise.
    const char* GetMissingTypeName() const { return m_MissingTypeName.c_str(); }
    std::uint32_t GetSpaceId() const { return m_SpaceId; }
    RMUserData& GetUserData() { return m_UserData; }
    const RMUserData& GetUserData() const { return m_UserData; }
    RMSpace* GetFirstChild() const { return m_Children.GetFirst(); }
    // The child after the given child of this space; null after the last.
    RMSpace* GetNextChild(const RMSpace* child) const { return m_Children.GetNext(const_cast<RMSpace*>(child)); }
    // The next child of the parent; null after the last or without a parent.
    RMSpace* GetNextSibling() const;
    int GetChildCount() const;
    Gimbrel::TAllocator* GetAllocator() const { return m_UserData.GetAllocator(); }
    std::int32_t GetPlacementMark() const { return m_PlacementMark; }
    std::int32_t GetLinksMark() const { return m_LinksMark; }

protected:
    // Placement readers: a value that is not finite (or a zero rotation) is
    // refused with a warning naming the space, and the destination keeps
    // its value.
    static bool ReadPlacement(Gimbrel::TXmlReader* reader, D3DXVECTOR3& value, const char* name, bool required);
    static bool ReadPlacement(Gimbrel::TXmlReader* reader, D3DXQUATERNION& value, const char* name, bool required);

    ABoundingBox m_Bounds;
    RMTransform m_Transform;
    RMLevel* m_pLevel;
    RMSpace* m_pParent;
    RMSpaceType* m_pSpaceType;
    Gimbrel::TDList<RMSpace> m_Children;
    std::uint32_t m_SpaceId;
    std::int32_t m_PlacementMark;
    std::int32_t m_LinksMark;
    RMUserData m_UserData;
    // The "Type" a level file named that no definition has any more; written
    // back so that a save keeps it.
    RMString m_MissingTypeName;
};

// Pre-order walk of the subtree from the space (null: nothing). The callback
// runs for every space, or with a class only for spaces of exactly that
// class; its first non-zero result stops the walk and is returned.
using RMSpaceVisitor = int (*)(RMSpace* space, void* user);
int VisitRMSpaces(RMSpace* space, RMSpaceVisitor callback, void* user, const Gimbrel::TClassInfo* spaceClass);
