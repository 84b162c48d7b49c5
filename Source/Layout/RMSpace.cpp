/*
 * Supplies the common behaviour of the nodes in a level's space tree: ownership of children, XML
 * reading and writing, and recomputation of placements and links on demand. Much of the virtual
 * interface does nothing here, so a derived kind overrides what it needs. UpdateIfStale and
 * ValidateIfStale compare a mark on the space with a revision held by the level, and run the
 * virtual step only when the space is behind. Deleting a space deletes its subtree first, then
 * takes it out of the level's ids and its sibling list.
 */
#include "Layout/RMSpace.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMSpaceType.h"
#include "Gimbrel/XmlWriter.h"

#include <cmath>
#include <vector>

RM_REGISTER_CREATABLE(RMSpace, Gimbrel::TObject)

namespace
{

constexpr float kInitialHalfExtent = 10000.0f;

} // namespace

RMSpace::RMSpace(Gimbrel::TAllocator* allocator)
    : m_pLevel(nullptr), m_pParent(nullptr), m_pSpaceType(nullptr), m_SpaceId(0), m_PlacementMark(0),
      m_LinksMark(0), m_UserData(allocator),
      m_MissingTypeName(RMStdAllocator<char>(allocator))
{
    m_Bounds.SetCentreHalfExtents(D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                                  D3DXVECTOR3(kInitialHalfExtent, kInitialHalfExtent, kInitialHalfExtent));
}

RMSpace::~RMSpace()
{
    DestroyChildren();
    if (m_pLevel)
        m_pLevel->ForgetSpaceId(this);
    // DestroyChildren relies on this unlinking: once a child is deleted, the parent's list begins
    // with the next one.
    if (IsLinked())
        Gimbrel::TDList<RMSpace>::Remove(this);
    m_pParent = nullptr;
}

void RMSpace::SetWorldPlacement(const D3DXVECTOR3&, const D3DXQUATERNION&, const D3DXVECTOR3&) {}

void RMSpace::SetLocalPlacement(RMSpace*, const D3DXVECTOR3&, const D3DXQUATERNION&, const D3DXVECTOR3&) {}

bool RMSpace::Initialise() { return true; }

void RMSpace::ReleaseLinks() {}

void RMSpace::SetUserName(const char*) {}

void RMSpace::QueryHeight(D3DXVECTOR3*) {}

void RMSpace::FreeCache() {}

bool RMSpace::Intersects(const RMOOBoxSet*, const RMTransform*) { return false; }

bool RMSpace::WriteToStream(Gimbrel::TBitStream*) { return false; }

bool RMSpace::ReadFromStream(Gimbrel::TBitStream*) { return false; }

bool RMSpace::ReadXml(Gimbrel::TXmlReader* reader)
{
    // The attributes belong to the element the reader stands on, so they are read before
    // ReadXmlChildren moves it. Both results are dropped, so an unknown type does not fail the
    // space.
    ReadXmlAttributes(reader);
    ReadXmlChildren(reader);
    return true;
}

bool RMSpace::WriteXml(Gimbrel::TXmlElement element)
{
    element.SetInt("SpaceId", static_cast<int>(m_SpaceId));
    if (m_pSpaceType)
        element.SetString("Type", m_pSpaceType->GetName());
    else if (!m_MissingTypeName.empty())
        element.SetString("Type", m_MissingTypeName.c_str());
    m_UserData.WriteXml(element);
    return true;
}

bool RMSpace::ReadXmlChildren(Gimbrel::TXmlReader* reader)
{
    const int depth = reader->GetDepth();
    // Elements go through the virtual ReadXmlChild, which lets a kind take its own elements while
    // this loop stays the same.
    while (reader->NextNodeBelow(depth))
        ReadXmlChild(reader);
    return true;
}

bool RMSpace::ReadXmlAttributes(Gimbrel::TXmlReader* reader)
{
    std::int32_t id = 0;
    if (reader->ReadInt(id, "SpaceId", true))
    {
        // 0 means "no space"; ids are positive 32-bit numbers.
        if (id >= 1)
            m_SpaceId = static_cast<std::uint32_t>(id);
        else
            reader->ReportWarning("SpaceId %d is outside 1..2147483647, ignored\n", id);
    }
    const char* typeName = reader->GetAttribute("Type");
    if (!typeName)
        return true;
    RMSpaceType* type = g_pRMManager ? g_pRMManager->FindSpaceType(typeName, nullptr, true) : nullptr;
    if (!type)
    {
        LogWarning("Failed to find space type '%s'\n", typeName);
        m_MissingTypeName = typeName;
        return false;
    }
    // A plain store: the space's user data comes from the file.
    m_pSpaceType = type;
    return true;
}

namespace
{

void RefusePlacement(Gimbrel::TXmlReader* reader, const char* name, const char* what)
{
    const char* id = reader->GetAttribute("SpaceId");
    reader->ReportWarning("Space %s: %s is %s, keeping its default\n", id ? id : "?", name, what);
}

} // namespace

bool RMSpace::ReadPlacement(Gimbrel::TXmlReader* reader, D3DXVECTOR3& value, const char* name, bool required)
{
    // Reading into a local leaves the caller's value untouched whenever the input is refused.
    D3DXVECTOR3 read;
    if (!reader->ReadVector3(read, name, required))
    {
        // A missing required value is reported by the reader.
        if (!required && reader->GetAttribute(name))
            RefusePlacement(reader, name, "not three numbers");
        return false;
    }
    if (!std::isfinite(read.x) || !std::isfinite(read.y) || !std::isfinite(read.z))
    {
        RefusePlacement(reader, name, "not finite");
        return false;
    }
    value = read;
    return true;
}

bool RMSpace::ReadPlacement(Gimbrel::TXmlReader* reader, D3DXQUATERNION& value, const char* name, bool required)
{
    D3DXQUATERNION read;
    if (!reader->ReadQuaternion(read, name, required))
        return false;
    if (!std::isfinite(read.x) || !std::isfinite(read.y) || !std::isfinite(read.z) || !std::isfinite(read.w))
    {
        RefusePlacement(reader, name, "not finite");
        return false;
    }
    // A rotation too small to show in the written digits (every component
    // below half the last decimal) is none: saved, it would read as zero.
    constexpr float kSmallestLengthSquared = 1e-12f;
    // The test is on the squared length: a lone component of 0.0000005 gives 2.5e-13 and is
    // refused, while 0.000002 gives 4e-12 and passes. An accepted rotation is stored as read,
    // without normalising.
    if (read.x * read.x + read.y * read.y + read.z * read.z + read.w * read.w < kSmallestLengthSquared)
    {
        RefusePlacement(reader, name, "no rotation");
        return false;
    }
    value = read;
    return true;
}

bool RMSpace::ReadXmlChild(Gimbrel::TXmlReader* reader)
{
    if (reader->IsElementNamed("UserData"))
        m_UserData.ReadXml(reader);
    return true;
}

void RMSpace::UpdatePlacement() {}

void RMSpace::DisconnectNeighbours() {}

void RMSpace::ConnectNeighbours() {}

void RMSpace::ValidateLinks() {}

RMSpace* RMSpace::GetPlacementSource() const { return nullptr; }

namespace
{

// Runs the step unless the mark is current for the revision or the step is
// already running (mark -1); true when it ran.
template <class Step>
bool RunIfStale(std::int32_t& mark, std::int32_t revision, Step step)
{
    // The mark stays at -1 while the step runs, so a call that comes back to the same space from
    // inside it returns at once instead of recursing. The revision is the one taken before the
    // step; if the level's moves on meanwhile, the space counts as stale again.
    if (mark == -1 || mark == revision)
        return false;
    mark = -1;
    step();
    mark = revision;
    return true;
}

// Placement marks besides a revision: being computed, and waiting in a chain
// of sources (a source met again there closes a cycle).
constexpr std::int32_t kPlacementRunning = -1;
constexpr std::int32_t kPlacementQueued = -2;

} // namespace

bool RMSpace::UpdateIfStale()
{
    if (!m_pLevel)
        return false;
    const std::int32_t revision = m_pLevel->GetPlacementRevision();
    auto stale = [revision](const RMSpace* space) {
        return space->m_PlacementMark != kPlacementRunning && space->m_PlacementMark != kPlacementQueued &&
               space->m_PlacementMark != revision;
    };
    auto place = [revision](RMSpace* space) {
        space->m_PlacementMark = kPlacementRunning;
        space->UpdatePlacement();
        space->m_PlacementMark = revision;
    };
    if (!stale(this))
        return false;
    RMSpace* source = GetPlacementSource();
    // With no source, one on another level or one that is not stale, the space can be placed
    // directly and no chain is built.
    if (!source || source->m_pLevel != m_pLevel || !stale(source))
    {
        place(this);
        return true;
    }
    std::vector<RMSpace*> chain;
    // If A is placed from B and B from C, all stale, the chain is A, B, C and the loop below
    // places C, B, A, so each finds its source already current. If C is in turn placed from A, A
    // is already marked as queued, which ends the walk instead of circling forever.
    for (RMSpace* space = this; space && space->m_pLevel == m_pLevel && stale(space);
         space = space->GetPlacementSource())
    {
        space->m_PlacementMark = kPlacementQueued;
        chain.push_back(space);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        place(*it);
    return true;
}

bool RMSpace::ValidateIfStale()
{
    return m_pLevel && RunIfStale(m_LinksMark, m_pLevel->GetLinksRevision(), [this] { ValidateLinks(); });
}

void RMSpace::AssignSpaceId()
{
    if (m_pLevel)
        m_SpaceId = m_pLevel->TakeNextSpaceId();
}

void RMSpace::AddChild(RMSpace* child)
{
    if (!child || child == this)
        return;
    // The list links are part of the space itself, so it must leave its old list before it is
    // appended here. The child's parent pointer is not changed; it has to be set with SetParent
    // for GetNextSibling to work.
    if (child->IsLinked())
        Gimbrel::TDList<RMSpace>::Remove(child);
    m_Children.Append(child);
}

void RMSpace::SetSpaceType(RMSpaceType* type)
{
    m_pSpaceType = type;
    // A null type clears only the pointer; the user data and a remembered missing type name stay.
    if (type)
    {
        m_MissingTypeName.clear();
        m_UserData.CopyFrom(type->GetUserData());
    }
}

void RMSpace::CopyUserData(const RMUserData& userData) { m_UserData.CopyFrom(userData); }

void RMSpace::DestroyChildren()
{
    if (!m_Children.GetFirst())
        return;
    // The path from this space down to the space being emptied; a space is
    // deleted once it has no children left, so no destructor recurses.
    std::vector<RMSpace*> path{this};
    // For a space S with a child A that has children B and C: A is pushed, B and C are deleted, A
    // is popped, and S then deletes A as a leaf.
    while (!path.empty())
    {
        RMSpace* space = path.back();
        RMSpace* child = space->m_Children.GetFirst();
        if (!child)
        {
            path.pop_back();
            continue;
        }
        if (child->m_Children.GetFirst())
        {
            path.push_back(child);
            continue;
        }
        // The memory goes back through the level's allocator, or through the holder's own when it
        // has no level, so a child must have been allocated from that same one.
        RMDelete(space->m_pLevel ? space->m_pLevel->GetAllocator() : space->GetAllocator(), child);
    }
}

void RMSpace::ComputeBoundsFromChildren()
{
    m_Bounds.SetEmpty();
    for (RMSpace* child = GetFirstChild(); child; child = GetNextChild(child))
        m_Bounds.Merge(child->m_Bounds);
}

RMSpace* RMSpace::GetNextSibling() const
{
    // SetParent does not put a space in a list, so a parent alone does not prove that there are
    // siblings to step through.
    if (!m_pParent || !IsLinked())
        return nullptr;
    return m_pParent->GetNextChild(this);
}

int RMSpace::GetChildCount() const
{
    int count = 0;
    for (RMSpace* child = GetFirstChild(); child; child = GetNextChild(child))
        ++count;
    return count;
}

int VisitRMSpaces(RMSpace* space, RMSpaceVisitor callback, void* user, const Gimbrel::TClassInfo* spaceClass)
{
    if (!space || !callback)
        return 0;
    if (!spaceClass || space->GetClassInfo() == spaceClass)
    {
        if (int result = callback(space, user))
            return result;
    }
    // The next child is looked up only after the current one's subtree has been walked, so a
    // callback must not delete the space it is given.
    for (RMSpace* child = space->GetFirstChild(); child; child = space->GetNextChild(child))
    {
        if (int result = VisitRMSpaces(child, callback, user, spaceClass))
            return result;
    }
    return 0;
}
