/*
 * Turns a level into XML and back, storing the space tree as a flat list in which a parent
 * precedes its children. Reading relies on that order, because a parent is looked up by id among
 * the spaces already read. Once the list is read, the tree is checked against the limits, the id
 * counter is moved past the ids in use, spaces without an id receive one, and then the spaces are
 * validated. ReadRMLevel finally updates placements and bounds, while the header reader takes only
 * the level's attributes and creates no spaces.
 */
#include "Layout/RMLevelFile.h"

#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLevel.h"
#include "Layout/RMSpace.h"
#include "Gimbrel/XmlWriter.h"
#include "Platform/System/FileSystem.h"
#include "Root/XmlFileReader.h"

#include <string>

#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

// Children are added to the level element beside their parent, not inside it, so the tree survives
// only in the "Parent" ids and the order of the list. A root 1 with children 2 and 4, where 2 has
// child 3, is written as 1, 2, 3, 4 with parents 0, 1, 2, 1.
void WriteSpaceTree(RMSpace* space, Gimbrel::TXmlElement levelElement)
{
    Gimbrel::TXmlElement element = levelElement.AddChild("Space");
    if (!element.IsNull())
    {
        element.SetString("Class", space->GetClassInfo()->GetName());
        const RMSpace* parent = space->GetParent();
        element.SetInt("Parent", parent ? static_cast<int>(parent->GetSpaceId()) : 0);
        space->WriteXml(element);
    }
    for (RMSpace* child = space->GetFirstChild(); child; child = space->GetNextChild(child))
        WriteSpaceTree(child, levelElement);
}

// Validates a parent before its children. The recursion is bounded because CheckReadTree has
// already refused trees that are too deep.
void ValidateTree(RMSpace* space)
{
    space->ValidateIfStale();
    for (RMSpace* child = space->GetFirstChild(); child; child = space->GetNextChild(child))
        ValidateTree(child);
}

void LogMissingClass(const char* text) { LogWarning("Missing or invalid space class '%s'\n", text); }

// Checks the tree read from a file against the depth and attach-chain
// limits, without recursion; collects the spaces left without an id.
bool CheckReadTree(RMSpace* root, std::vector<RMSpace*>& withoutId)
{
    std::vector<RMSpace*> spaces;
    // The root counts as depth 1, so a space at depth 256 passes and one at 257 is refused. The
    // pending spaces sit on the heap, so a very deep file cannot exhaust the call stack before it
    // is refused.
    std::vector<std::pair<RMSpace*, int>> stack{{root, 1}};
    while (!stack.empty())
    {
        // The pair is copied, since pop_back would leave a reference to it dangling.
        const auto [space, depth] = stack.back();
        stack.pop_back();
        if (depth > kRMMaxSpaceTreeDepth)
        {
            LogWarning("Space tree is deeper than %d levels\n", kRMMaxSpaceTreeDepth);
            return false;
        }
        spaces.push_back(space);
        if (space->GetSpaceId() == 0)
            withoutId.push_back(space);
        for (RMSpace* child = space->GetFirstChild(); child; child = space->GetNextChild(child))
            stack.push_back({child, depth + 1});
    }

    // Length of each space's chain of placement sources; a cycle ends it.
    std::unordered_map<const RMSpace*, int> lengths;
    // Holds the spaces first met from the current start, in the order the chain was followed.
    // Since measured spaces are not followed again, each space enters a path once, however many
    // chains share it.
    std::vector<RMSpace*> path;
    for (RMSpace* start : spaces)
    {
        path.clear();
        RMSpace* space = start;
        // Stops at the end of the chain, at a space measured earlier, or at one already on this
        // path, which means a cycle.
        while (space && !lengths.count(space))
        {
            lengths[space] = 0; // on the path
            path.push_back(space);
            space = space->GetPlacementSource();
        }
        // If A is placed from B and B from C, the path A, B, C is numbered backwards: C 1, B 2, A
        // 3. A later D placed from A starts at 3 and gets 4. In a cycle A, B, A the walk stops on
        // A's provisional 0, giving B 1 and A 2.
        int length = space ? lengths[space] : 0;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
        {
            lengths[*it] = ++length;
            // A chain of exactly 4096 passes. The message names the space the walk started from,
            // not the one where the limit was crossed.
            if (length > kRMMaxAttachChain)
            {
                LogWarning("Space %u hangs on a chain of more than %d rooms\n", start->GetSpaceId(),
                           kRMMaxAttachChain);
                return false;
            }
        }
    }
    return true;
}

} // namespace

// The allocator is kept in the header because DestroyRMLevelHeader is given none and frees through
// this one.
RMLevelHeader::RMLevelHeader(Gimbrel::TAllocator* allocator)
    : Name(RMStdAllocator<char>(allocator)), DefaultGameType(RMStdAllocator<char>(allocator)), GameTypes(allocator),
      Allocator(allocator)
{
}

bool RMLevel::WriteXml(Gimbrel::TXmlElement element)
{
    char gameTypes[200];
    m_GameTypes.ToString(gameTypes, sizeof(gameTypes));
    element.SetString("GameTypes", gameTypes);
    element.SetString("DefaultGameType", m_DefaultGameType.c_str());
    element.SetInt("NextSpaceId", m_NextSpaceId);
    m_UserData.WriteXml(element);
    if (m_pRoot)
        WriteSpaceTree(m_pRoot, element);
    return true;
}

bool RMLevel::ReadXml(Gimbrel::TXmlReader* reader)
{
    // The root made by the constructor has to go first; otherwise the file's first space would be
    // hung under it instead of becoming the root.
    DestroyRoot();
    reader->ReadInt(m_NextSpaceId, "NextSpaceId", true);
    if (const char* gameTypes = reader->GetAttribute("GameTypes"))
        m_GameTypes.Parse(gameTypes);
    if (const char* defaultGameType = reader->GetAttribute("DefaultGameType"))
        m_DefaultGameType = defaultGameType;

    std::uint32_t highestId = 0;
    const std::int32_t depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (reader->IsElementNamed("UserData"))
        {
            m_UserData.ReadXml(reader);
            continue;
        }
        if (!reader->IsElementNamed("Space"))
            continue;

        const char* className = reader->GetAttribute("Class");
        if (!className)
        {
            LogMissingClass("");
            continue;
        }
        Gimbrel::TClassInfo* spaceClass = RMSpace::StaticClassInfo()->FindByName(className);
        // Only this space is skipped, not its children. They name a parent that is not in the map,
        // so they go under the root, or the first of them becomes the root if there is none yet.
        if (!spaceClass || !spaceClass->GetFactory())
        {
            LogMissingClass(className);
            continue;
        }
        std::int32_t parentId = 0;
        reader->ReadInt(parentId, "Parent", true);
        // The lookup comes before this space is recorded, so a space cannot find itself as its
        // parent, and parent links cannot form a cycle.
        RMSpace* parent = parentId != 0 ? FindSpace(static_cast<std::uint32_t>(parentId)) : nullptr;

        RMSpace* space = CreateSpaceInstance(spaceClass);
        if (!space)
        {
            LogMissingClass(className);
            continue;
        }
        if (!space->ReadXml(reader))
        {
            // The space is not linked into the tree yet, so destroying the level would not reach
            // it. The spaces already linked are left to the caller, which destroys the level.
            DestroySpace(space);
            LogWarning("Space failed to read fields\n");
            return false;
        }
        // A second space of an id would take the first one's place in the id
        // map, and what names the id (children, portal links) would change
        // on the next save: it gets a fresh id instead.
        if (space->GetSpaceId() != 0 && FindSpace(space->GetSpaceId()))
        {
            reader->ReportWarning("SpaceId %u is taken by an earlier space; this one gets a new id\n",
                                  space->GetSpaceId());
            // The new id has to wait until the whole list is read, when the highest id is known.
            // Children that name the repeated id are attached to the earlier space.
            space->SetSpaceId(0);
        }
        RecordSpaceId(space);
        if (space->GetSpaceId() > highestId)
            highestId = space->GetSpaceId();

        if (parent)
        {
            space->SetParent(parent);
            parent->AddChild(space);
        }
        else if (m_pRoot)
        {
            LogWarning("Space has no parent, putting under root\n");
            space->SetParent(m_pRoot);
            m_pRoot->AddChild(space);
        }
        else
            m_pRoot = space;
    }

    if (!m_pRoot)
    {
        // Every written file holds the root; without one the level cannot be
        // updated or used.
        LogWarning("Level has no spaces\n");
        return false;
    }
    std::vector<RMSpace*> withoutId;
    // Must come before ValidateTree, which recurses over the tree.
    if (!CheckReadTree(m_pRoot, withoutId))
        return false;
    // A counter at or below an id in use would hand that id out again.
    if (m_NextSpaceId <= 0 || static_cast<std::uint32_t>(m_NextSpaceId) <= highestId)
    {
        // Computed in 64 bits so that the highest 32-bit id does not wrap to 0. A highest id of 41
        // with a counter of 40 gives 42; a highest id of 2147483647 gives a value the counter
        // cannot hold, so it is set to 0 and TakeNextSpaceId searches for free ids.
        const std::int64_t next = std::int64_t(highestId) + 1;
        if (next > INT32_MAX)
        {
            LogWarning("Level's NextSpaceId %d is not above its highest SpaceId %u, using free ids\n", m_NextSpaceId,
                       highestId);
            m_NextSpaceId = 0;
        }
        else
        {
            LogWarning("Level's NextSpaceId %d is not above its highest SpaceId %u, using %lld\n", m_NextSpaceId,
                       highestId, static_cast<long long>(next));
            m_NextSpaceId = static_cast<std::int32_t>(next);
        }
    }
    // Spaces whose id was missing or refused get fresh ones.
    for (RMSpace* space : withoutId)
    {
        // Spaces without an id share key 0, so the entry names just the last one recorded and goes
        // when that space is reached. Each new id is recorded at once, because the search for free
        // ids consults the map.
        ForgetSpaceId(space);
        space->AssignSpaceId();
        RecordSpaceId(space);
    }
    IncreaseLinksRevision();
    // Runs last, when the tree is complete and the ids that links refer to are final.
    ValidateTree(m_pRoot);
    return true;
}

bool WriteRMLevelText(RMLevel* level, std::string& text)
{
    if (!level)
        return false;
    Gimbrel::TXmlWriter writer("Root");
    Gimbrel::TXmlElement levelElement = writer.GetRoot().AddChild("Level");
    if (levelElement.IsNull() || !level->WriteXml(levelElement))
        return false;
    return writer.ToText(text);
}

bool SaveRMLevel(RMLevel* level, const char* path)
{
    // The whole text is built in memory first, so a level that does not write leaves the file
    // untouched.
    std::string text;
    if (!WriteRMLevelText(level, text))
        return false;
    return Gimbrel::WriteFileAtomically(path, text.data(), text.size());
}

RMLevel* ReadRMLevel(Gimbrel::TXmlReader* reader, const char* fileName, Gimbrel::TAllocator* allocator)
{
    // Looks at every node, so the element enclosing "Level" is passed over without a check.
    while (reader->NextNode())
    {
        if (!reader->IsElementNamed("Level"))
            continue;
        RMLevel* level = CreateRMLevel(allocator);
        if (!level)
            return nullptr;
        if (level->ReadXml(reader))
        {
            // Reading leaves placements and bounds to this call; without it a box query would have
            // no computed bounds to test.
            level->UpdateAndComputeBounds();
            return level;
        }
        LogWarning("Level '%s' failed to create\n", fileName);
        // The loop goes on after a failed level, so a later "Level" element in the same document
        // can still be returned.
        DestroyRMLevel(level);
    }
    return nullptr;
}

RMLevel* LoadRMLevel(const char* folder, const char* fileName, Gimbrel::TAllocator* allocator)
{
    // The reader keeps to the heap: the XML pile belongs to the level list's
    // thread.
    AXmlFileReader reader;
    if (!reader.Open(folder, fileName, nullptr))
    {
        LogWarning("Failed to open xml file '%s'", fileName ? fileName : "");
        return nullptr;
    }
    return ReadRMLevel(&reader, fileName, allocator);
}

RMLevelHeader* ReadRMLevelHeader(Gimbrel::TXmlReader* reader, const char* fileName, Gimbrel::TAllocator* allocator)
{
    if (!reader || !allocator)
        return nullptr;
    bool found = false;
    while (reader->NextNode())
    {
        if (reader->IsElementNamed("Level"))
        {
            found = true;
            // Leaves the reader on the "Level" element, whose attributes are read below; moving on
            // would lose them.
            break;
        }
    }
    if (!found)
        return nullptr;
    RMLevelHeader* header = RMNew<RMLevelHeader>(allocator, allocator);
    if (!header)
        return nullptr;
    if (const char* gameTypes = reader->GetAttribute("GameTypes"))
        header->GameTypes.Parse(gameTypes);
    if (const char* defaultGameType = reader->GetAttribute("DefaultGameType"))
        header->DefaultGameType = defaultGameType;
    std::string name = fileName ? fileName : "";
    // Only the last dot counts: "arena.v2.rlvl" becomes "arena.v2", and a name without a dot is
    // kept whole.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    // Goes through c_str because the two string types use different allocators and cannot be
    // assigned directly.
    header->Name = name.c_str();
    return header;
}

void DestroyRMLevelHeader(RMLevelHeader* header)
{
    if (header)
        RMDelete(header->Allocator, header);
}

bool RMSpaceHasType(const RMSpace* space)
{
    // A null space is skipped without a message, as there is no id to report.
    if (!space)
        return false;
    if (space->GetSpaceType())
        return true;
    LogWarning("Space %u has no type ('%s'), skipped\n", space->GetSpaceId(), space->GetMissingTypeName());
    return false;
}
