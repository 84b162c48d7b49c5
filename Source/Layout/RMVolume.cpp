/*
 * Keeps a turned box in world space, derived from an entity's placement and its LocalExt.
 * ReadXmlAttributes fills the local placement, and UpdatePlacement turns it into m_WorldBox and
 * axis-aligned bounds. The two classes depend on each other: the type gives RMVolume as its space
 * class, and Initialise accepts only that kind of type.
 */
#include "Layout/RMVolume.h"

#include "Gimbrel/Xml.h"
#include "Gimbrel/XmlWriter.h"
#include "Layout/RMAlloc.h"

#include <cfloat>

RM_REGISTER_CREATABLE(RMVolume, RMEntity)
RM_REGISTER_CREATABLE(RMVolumeType, RMEntityType)

RMVolume::RMVolume(Gimbrel::TAllocator* allocator) : RMEntity(allocator) {}

void RMVolume::SetWorldPlacement(const D3DXVECTOR3&, const D3DXQUATERNION&, const D3DXVECTOR3&) {}

bool RMVolume::Initialise() { return m_pSpaceType && m_pSpaceType->IsKindOf<RMVolumeType>(); }

void RMVolume::UpdatePlacement()
{
    // The box below is built from m_Transform, so the base placement has to run first.
    RMEntity::UpdatePlacement();
    AOrientedBox local;
    for (int k = 0; k < 3; ++k)
        local.Axes[k].Extent = (&m_LocalExt.x)[k];
    m_WorldBox.SetTransformed(local, m_Transform.GetStartMatrix());
    ABoundingBox bounds;
    // Starting inside out lets the first corner set both ends; starting from zeros would pull the
    // origin into the bounds.
    bounds.Min = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    bounds.Max = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    m_WorldBox.ExtendBounds(&bounds.Min, &bounds.Max);
    SetBounds(bounds);
}

bool RMVolume::WriteXml(Gimbrel::TXmlElement element) { return RMEntity::WriteXml(element); }

bool RMVolume::ReadXmlAttributes(Gimbrel::TXmlReader* reader)
{
    ReadPlacement(reader, m_LocalPos, "LocalPos", true);
    ReadPlacement(reader, m_LocalR, "LocalR", true);
    ReadPlacement(reader, m_LocalExt, "LocalExt", true);
    return RMEntity::ReadXmlAttributes(reader);
}

RMVolumeType::RMVolumeType(Gimbrel::TAllocator* allocator) : RMEntityType(allocator) {}

Gimbrel::TClassInfo* RMVolumeType::GetSpaceClass() const { return RMVolume::StaticClassInfo(); }
