// Entities: placed things of a level that are not rooms (spawn points,
// power-ups, models, markers), placed locally under their parent space with
// a box size, and their types.
#pragma once

#include "Layout/RMSpace.h"
#include "Layout/RMSpaceType.h"
#include "Layout/RMUserData.h"

#include <vector>

class RMEntity : public RMSpace
{
public:
    GIMBREL_CLASS(RMEntity)

    explicit RMEntity(Gimbrel::TAllocator* allocator);

    // Stores the placement relative to the parent's start matrix.
    void SetWorldPlacement(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation,
                           const D3DXVECTOR3& extents) override;
    void SetLocalPlacement(RMSpace* parent, const D3DXVECTOR3& position, const D3DXQUATERNION& rotation,
                           const D3DXVECTOR3& extents) override;
    // True only with an entity type (or a kind of it).
    bool Initialise() override;
    // Cut to 29 characters.
    void SetUserName(const char* name) override;
    // The parent's transform composed with the local placement; bounds
    // centred on the world position with half extents LocalExt.
    void UpdatePlacement() override;
    bool WriteToStream(Gimbrel::TBitStream* stream) override;
    bool ReadFromStream(Gimbrel::TBitStream* stream) override;
    bool WriteXml(Gimbrel::TXmlElement element) override;
    bool ReadXmlAttributes(Gimbrel::TXmlReader* reader) override;

    // Copies the placement, the name and the user data.
    void CopyFrom(const RMEntity& other);

    const D3DXVECTOR3& GetLocalPos() const { return m_LocalPos; }
    const D3DXQUATERNION& GetLocalR() const { return m_LocalR; }
    const D3DXVECTOR3& GetLocalExt() const { return m_LocalExt; }
    const char* GetUserName() const { return m_UserName; }

protected:
    D3DXVECTOR3 m_LocalPos;
    float m_LocalPosW;
    D3DXQUATERNION m_LocalR;
    D3DXVECTOR3 m_LocalExt;
    float m_LocalExtW;
    char m_UserName[kRMNameSize];
};

// A user-data field that entities of a type take.
struct RMUserDataInfo
{
    explicit RMUserDataInfo(Gimbrel::TAllocator* allocator);

    RMString Name;
    RMUserData Info;
};

class RMEntityType : public RMSpaceType
{
public:
    GIMBREL_CLASS(RMEntityType)

    explicit RMEntityType(Gimbrel::TAllocator* allocator);
    ~RMEntityType() override;

    Gimbrel::TClassInfo* GetSpaceClass() const override;
    // The base fields, then "UserDataInfo" and "UserData" children.
    bool ReadXml(Gimbrel::TXmlReader* reader) override;

    // The first entry of exactly that name, or null.
    RMUserDataInfo* FindUserDataInfo(const char* name) const;
    int GetUserDataInfoCount() const { return static_cast<int>(m_UserDataInfo.size()); }
    RMUserDataInfo* GetUserDataInfo(int index) const { return m_UserDataInfo[index]; }

protected:
    Gimbrel::TAllocator* m_pAllocator;
    std::vector<RMUserDataInfo*, RMStdAllocator<RMUserDataInfo*>> m_UserDataInfo;
};
