/*
 * Keeps lists of room contents, moves them to and from XML, and turns them into spaces in a level.
 * ReadXml makes one entry per accepted "Content" element, and the list owns these entries until
 * Clear or the destructor frees them. Instantiate walks the entries that are not overrides, asks
 * the other list's FindOverride for a match, and passes both to CreateContentSpace. An override
 * contributes only its user data there; its own placement and name are not applied to the space.
 */
#include "Layout/RMContents.h"

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMSpace.h"
#include "Layout/RMSpaceType.h"
#include "Gimbrel/XmlWriter.h"


RM_REGISTER_CREATABLE(RMContents, Gimbrel::TObject)

namespace
{

bool IsZero(const D3DXVECTOR3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Exact comparison: (0, 0, 0, -1) is the same rotation but does not count as identity, so WriteXml
// writes it out.
bool IsIdentity(const D3DXQUATERNION& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f; }

} // namespace

RMContentEntry::RMContentEntry(Gimbrel::TAllocator* allocator)
    : Pos(0.0f, 0.0f, 0.0f), Extents(0.0f, 0.0f, 0.0f), Quat(0.0f, 0.0f, 0.0f, 1.0f),
      Name(RMStdAllocator<char>(allocator)), UserData(allocator), Override(false), pType(nullptr)
{
}

RMContents::RMContents(Gimbrel::TAllocator* allocator)
    : m_pAllocator(allocator), m_Entries(RMStdAllocator<RMContentEntry*>(allocator))
{
}

RMContents::~RMContents() { Clear(); }

void RMContents::Clear()
{
    // The vector holds plain pointers, so each entry must go back to the allocator that made it
    // before the pointers are dropped.
    for (RMContentEntry* entry : m_Entries)
        RMDelete(m_pAllocator, entry);
    m_Entries.clear();
}

RMContentEntry* RMContents::AddEntry()
{
    if (!m_pAllocator)
        return nullptr;
    // The first argument supplies the entry's memory, the second reaches its constructor for the
    // storage of Name and UserData.
    RMContentEntry* entry = RMNew<RMContentEntry>(m_pAllocator, m_pAllocator);
    if (entry)
        m_Entries.push_back(entry);
    return entry;
}

bool RMContents::ReadXml(Gimbrel::TXmlReader* reader)
{
    const int depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (!reader->IsElementNamed("Content"))
            continue;
        bool isOverride = false;
        reader->ReadBool(isOverride, "Override", false);
        const char* typeName = reader->GetAttribute("Type");
        RMSpaceType* type = nullptr;
        if (!typeName)
        {
            if (!isOverride)
            {
                reader->ReportWarning("Content has missing Type field\n");
                continue;
            }
        }
        else
        {
            type = g_pRMManager ? g_pRMManager->FindSpaceType(typeName, nullptr, false) : nullptr;
            // An override whose type name is not found is kept with a null type, which
            // FindOverride accepts for entries of any type.
            if (!type && !isOverride)
            {
                reader->ReportWarning("Failed to find content type '%s'\n", typeName);
                continue;
            }
        }

        RMContentEntry* entry = AddEntry();
        if (!entry)
            continue;
        entry->Override = isOverride;
        entry->pType = type;

        std::string name;
        if (reader->ReadText(name, "Name", false))
            entry->Name.assign(name.c_str());
        reader->ReadVector3(entry->Pos, "Pos", false);
        reader->ReadVector3(entry->Extents, "Extents", false);
        reader->ReadQuaternion(entry->Quat, "Quat", false);
        // Scales the rotation to unit length, so a file value of (0, 0, 0, 2) becomes (0, 0, 0,
        // 1).
        D3DXQuaternionNormalize(&entry->Quat, &entry->Quat);
        if (const char* model = reader->GetAttribute("Model"))
            entry->UserData.SetString("Model", model);

        D3DXVECTOR3 min, max;
        // A box given by both corners replaces Pos and Extents. Extents are half sizes: Min (0, 0,
        // 0) and Max (4, 2, 6) give Pos (2, 1, 3) and Extents (2, 1, 3).
        if (reader->ReadVector3(min, "Min", false) && reader->ReadVector3(max, "Max", false))
        {
            entry->Pos = (min + max) * 0.5f;
            entry->Extents = (max - min) * 0.5f;
        }
        D3DXVECTOR3 angles;
        // Angles are in degrees, x as yaw, y as pitch and z as roll, and replace a rotation read
        // from "Quat".
        if (reader->ReadVector3(angles, "Angles", false))
        {
            D3DXMATRIX rotation;
            D3DXMatrixRotationYawPitchRoll(&rotation, D3DXToRadian(angles.x), D3DXToRadian(angles.y),
                                           D3DXToRadian(angles.z));
            QuatFromMatrix(&entry->Quat, rotation);
        }

        const int contentDepth = reader->GetDepth();
        while (reader->NextNodeBelow(contentDepth))
        {
            if (reader->IsElementNamed("UserData"))
                entry->UserData.ReadXml(reader);
        }
    }
    return true;
}

bool RMContents::WriteXml(Gimbrel::TXmlElement element)
{
    for (RMContentEntry* entry : m_Entries)
    {
        Gimbrel::TXmlElement content = element.AddChild("Content");
        if (content.IsNull())
            return false;
        // Only what differs from a new entry's defaults is written for the type, override flag and
        // placement; ReadXml accepts a missing type on overrides alone.
        if (entry->pType)
            content.SetString("Type", entry->pType->GetName());
        content.SetString("Name", entry->Name.c_str());
        if (entry->Override)
            content.SetBool("Override", true);
        if (!IsZero(entry->Pos))
            content.SetVector3("Pos", entry->Pos);
        if (!IsZero(entry->Extents))
            content.SetVector3("Extents", entry->Extents);
        if (!IsIdentity(entry->Quat))
            content.SetVector4("Quat", entry->Quat.x, entry->Quat.y, entry->Quat.z, entry->Quat.w);
        entry->UserData.WriteXml(content);
    }
    return true;
}

const RMContentEntry* RMContents::FindOverride(const RMContentEntry& entry) const
{
    // List order decides: an override with no name and no type matches every entry, so more
    // specific ones must stand before it.
    for (const RMContentEntry* candidate : m_Entries)
    {
        if (!candidate->Override)
            continue;
        if (!candidate->Name.empty() && candidate->Name != entry.Name)
            continue;
        if (candidate->pType && candidate->pType != entry.pType)
            continue;
        return candidate;
    }
    return nullptr;
}

void RMContents::Instantiate(RMLevel* level, RMSpace* parent, const RMContents* overrides) const
{
    if (!level)
        return;
    for (const RMContentEntry* entry : m_Entries)
    {
        if (entry->Override)
            continue;
        const RMContentEntry* overrideEntry = overrides ? overrides->FindOverride(*entry) : nullptr;
        CreateContentSpace(*entry, overrideEntry, level, parent);
    }
}

RMSpace* CreateContentSpace(const RMContentEntry& entry, const RMContentEntry* overrideEntry, RMLevel* level,
                            RMSpace* parent)
{
    if (!level || !entry.pType)
        return nullptr;
    const Gimbrel::TClassInfo* spaceClass = entry.pType->GetSpaceClass();
    if (!spaceClass)
        return nullptr;
    RMSpace* space = level->CreateSpace(spaceClass, entry.pType, parent);
    if (!space)
        return nullptr;
    space->SetLocalPlacement(parent, entry.Pos, entry.Quat, entry.Extents);
    space->SetUserName(entry.Name.c_str());
    // The override's data is copied after the entry's so that it has the last word, and both must
    // be in place before InitialiseSpace runs.
    space->CopyUserData(entry.UserData);
    if (overrideEntry)
        space->CopyUserData(overrideEntry->UserData);
    if (!level->InitialiseSpace(space))
        return nullptr;
    return space;
}
