// Volumes: entities that mark a turned box region of a level (for example
// the trigger area of a track section), and their types.
#pragma once

#include "Gimbrel/OrientedBox.h"
#include "Layout/RMEntity.h"

class RMVolume : public RMEntity
{
public:
    GIMBREL_CLASS(RMVolume)

    explicit RMVolume(Gimbrel::TAllocator* allocator);

    // Volumes are placed only through their local placement.
    void SetWorldPlacement(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation,
                           const D3DXVECTOR3& extents) override;
    // True only with a volume type (or a kind of it).
    bool Initialise() override;
    // The entity's placement; the world box is the box of half extents
    // LocalExt placed by it, the bounds enclose its corners.
    void UpdatePlacement() override;
    bool WriteXml(Gimbrel::TXmlElement element) override;
    bool ReadXmlAttributes(Gimbrel::TXmlReader* reader) override;

    const AOrientedBox& GetWorldBox() const { return m_WorldBox; }

protected:
    AOrientedBox m_WorldBox;
};

class RMVolumeType : public RMEntityType
{
public:
    GIMBREL_CLASS(RMVolumeType)

    explicit RMVolumeType(Gimbrel::TAllocator* allocator);

    Gimbrel::TClassInfo* GetSpaceClass() const override;
};
