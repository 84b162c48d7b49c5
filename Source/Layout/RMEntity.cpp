/*
 * Keeps an entity's placement relative to its parent and derives the world transform and bounds
 * from it. The setters, the attribute reader and CopyFrom change only the local values and mark
 * the space stale; UpdatePlacement composes them with the parent's transform. The entity type
 * holds a list of user-data fields, filled from its definition and searched by name.
 */
#include "Layout/RMEntity.h"

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMAlloc.h"
#include "Gimbrel/XmlWriter.h"


#include <cstring>

RM_REGISTER_CREATABLE(RMEntity, RMSpace)
RM_REGISTER_CREATABLE(RMEntityType, RMSpaceType)

RMEntity::RMEntity(Gimbrel::TAllocator* allocator)
    : RMSpace(allocator), m_LocalPos(0.0f, 0.0f, 0.0f), m_LocalPosW(0.0f), m_LocalR(0.0f, 0.0f, 0.0f, 1.0f),
      m_LocalExt(0.0f, 0.0f, 0.0f), m_LocalExtW(0.0f)
{
    m_UserName[0] = 0;
}

void RMEntity::SetWorldPlacement(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation,
                                 const D3DXVECTOR3& extents)
{
    // A copy, because it is inverted in place below. Without a parent the identity leaves the
    // local placement equal to the world one.
    D3DXMATRIX inverse = m_pParent ? m_pParent->GetTransform().GetStartMatrix() : g_IdentityMatrix;
    MatrixInvertRigid(&inverse);
    D3DXVECTOR4 local;
    // The point is transformed with w = 1, and a rigid matrix keeps w at 1, so x, y and z can be
    // taken without a divide.
    D3DXVec3Transform(&local, &position, &inverse);
    m_LocalPos = D3DXVECTOR3(local.x, local.y, local.z);
    // The world rotation followed by the parent's inverse rotation, so that
    // composing with the parent gives the world rotation back.
    D3DXQUATERNION inverseRotation;
    QuatFromMatrix(&inverseRotation, inverse);
    D3DXQuaternionMultiply(&m_LocalR, &rotation, &inverseRotation);
    m_LocalExt = extents;
    MarkStale();
}

// The parent argument is not used: the values count as relative to m_pParent, which must be the
// space they were measured from.
void RMEntity::SetLocalPlacement(RMSpace*, const D3DXVECTOR3& position, const D3DXQUATERNION& rotation,
                                 const D3DXVECTOR3& extents)
{
    m_LocalPos = position;
    m_LocalR = rotation;
    m_LocalExt = extents;
    MarkStale();
}

bool RMEntity::Initialise() { return m_pSpaceType && m_pSpaceType->IsKindOf<RMEntityType>(); }

void RMEntity::SetUserName(const char* name) { Gimbrel::CopyString(m_UserName, sizeof(m_UserName), name ? name : ""); }

void RMEntity::UpdatePlacement()
{
    RMTransform transform;
    if (m_pParent)
        m_pParent->GetTransform().ComposeLocal(&transform, m_LocalPos, m_LocalR);
    else
        transform.SetFromRotation(m_LocalR, m_LocalPos);
    // Vectors are rows here, so the fourth row of the matrix holds the world position.
    const D3DXMATRIX& matrix = transform.GetStartMatrix();
    ABoundingBox bounds;
    // The extents go in unrotated: with extents (4, 1, 1) the box reaches 4 along world x
    // whichever way the entity is turned.
    bounds.SetCentreHalfExtents(D3DXVECTOR3(matrix._41, matrix._42, matrix._43), m_LocalExt);
    SetTransform(transform);
    SetBounds(bounds);
}

bool RMEntity::WriteToStream(Gimbrel::TBitStream* stream) { return stream && !stream->HasOverflowed(); }

bool RMEntity::ReadFromStream(Gimbrel::TBitStream* stream) { return stream && !stream->HasOverflowed(); }

bool RMEntity::WriteXml(Gimbrel::TXmlElement element)
{
    // The attribute names must match those in ReadXmlAttributes, or a written entity does not read
    // back.
    RMSpace::WriteXml(element);
    element.SetString("UserName", m_UserName);
    element.SetVector3("LocalPos", m_LocalPos);
    element.SetVector4("LocalR", m_LocalR.x, m_LocalR.y, m_LocalR.z, m_LocalR.w);
    element.SetVector3("LocalExt", m_LocalExt);
    return true;
}

bool RMEntity::ReadXmlAttributes(Gimbrel::TXmlReader* reader)
{
    // Only the base result is returned; the outcome of the entity's own reads below does not
    // change it.
    const bool ok = RMSpace::ReadXmlAttributes(reader);
    reader->ReadString(m_UserName, sizeof(m_UserName), "UserName", false);
    ReadPlacement(reader, m_LocalPos, "LocalPos", true);
    ReadPlacement(reader, m_LocalR, "LocalR", true);
    ReadPlacement(reader, m_LocalExt, "LocalExt", true);
    MarkStale();
    return ok;
}

void RMEntity::CopyFrom(const RMEntity& other)
{
    // Local values are copied as they stand, so under a different parent the copy lands at a
    // different world position. The parent and the space type are left alone.
    m_LocalPos = other.m_LocalPos;
    m_LocalR = other.m_LocalR;
    m_LocalExt = other.m_LocalExt;
    std::memcpy(m_UserName, other.m_UserName, sizeof(m_UserName));
    CopyUserData(other.GetUserData());
    MarkStale();
}

RMUserDataInfo::RMUserDataInfo(Gimbrel::TAllocator* allocator)
    : Name(RMStdAllocator<char>(allocator)), Info(allocator)
{
}

RMEntityType::RMEntityType(Gimbrel::TAllocator* allocator)
    : RMSpaceType(allocator), m_pAllocator(allocator), m_UserDataInfo(RMStdAllocator<RMUserDataInfo*>(allocator))
{
}

RMEntityType::~RMEntityType()
{
    // The type owns its entries. They were made with this same allocator in ReadXml and must go
    // back to it.
    for (RMUserDataInfo* info : m_UserDataInfo)
        RMDelete(m_pAllocator, info);
    m_UserDataInfo.clear();
}

Gimbrel::TClassInfo* RMEntityType::GetSpaceClass() const { return RMEntity::StaticClassInfo(); }

bool RMEntityType::ReadXml(Gimbrel::TXmlReader* reader)
{
    return ReadXmlElements(reader, [this](Gimbrel::TXmlReader* reader) {
        if (!reader->IsElementNamed("UserDataInfo"))
            return;
        const char* name = reader->GetAttribute("Name");
        // The entry's own depth, taken before the reader moves on, keeps the inner loop within
        // this entry. That loop runs even when no entry was made, so the outer walk does not meet
        // the children of a refused one.
        const int infoDepth = reader->GetDepth();
        RMUserDataInfo* info = nullptr;
        if (name && name[0] && m_pAllocator)
        {
            info = RMNew<RMUserDataInfo>(m_pAllocator, m_pAllocator);
            if (info)
            {
                info->Name.assign(name);
                m_UserDataInfo.push_back(info);
            }
        }
        // The entry's "Info" children; skipped with an entry that has no name.
        while (reader->NextNodeBelow(infoDepth))
        {
            if (info && reader->IsElementNamed("Info"))
                info->Info.ReadXml(reader);
        }
    });
}

RMUserDataInfo* RMEntityType::FindUserDataInfo(const char* name) const
{
    if (!name)
        return nullptr;
    for (RMUserDataInfo* info : m_UserDataInfo)
    {
        if (info->Name == name)
            return info;
    }
    return nullptr;
}
