// A named definition from which spaces are made, read from the definition
// files and owned by the RM manager.
#pragma once

#include "Gimbrel/Object.h"
#include "Layout/RMUserData.h"

#include <cstdint>
#include <functional>

namespace Gimbrel
{
class TXmlReader;
}

constexpr int kRMNameSize = 30;

class RMSpaceType : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMSpaceType)

    // User data storage comes from the allocator, the RM manager's.
    explicit RMSpaceType(Gimbrel::TAllocator* allocator);
    ~RMSpaceType() override;

    RMSpaceType(const RMSpaceType&) = delete;
    RMSpaceType& operator=(const RMSpaceType&) = delete;

    // The class of the spaces this type creates; null for types that
    // create none.
    virtual Gimbrel::TClassInfo* GetSpaceClass() const;
    // UserType := the name, then the optional attribute "UserType".
    virtual bool ReadXml(Gimbrel::TXmlReader* reader);

    // The step kinds use for each child element: "Chance" and "UserData"
    // are read here (true); any other element returns false for the kind.
    bool ReadXmlChildElement(Gimbrel::TXmlReader* reader);

    // Cut to 29 characters.
    void SetName(const char* name);
    const char* GetName() const { return m_Name; }
    const char* GetUserType() const { return m_UserType; }
    RMUserData& GetUserData() { return m_UserData; }
    const RMUserData& GetUserData() const { return m_UserData; }
    std::int32_t GetNumber() const { return m_Number; }
    void SetNumber(std::int32_t number) { m_Number = number; }
    float GetChance() const { return m_Chance; }
    void SetChance(float chance) { m_Chance = chance; }

protected:
    // ReadXml of this class, then every element below the reader's: its
    // "UserData" read here, any other handed to child.
    bool ReadXmlElements(Gimbrel::TXmlReader* reader, const std::function<void(Gimbrel::TXmlReader*)>& child);

    char m_Name[kRMNameSize];
    char m_UserType[kRMNameSize];
    RMUserData m_UserData;
    std::int32_t m_Number;
    float m_Chance;
};
