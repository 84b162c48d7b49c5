/*
 * Keeps what named definitions have in common (name, user type, chance and user data) and reads
 * the XML part of it for derived kinds. The name must be set before ReadXml, which takes it as the
 * default user type. A kind can read its child elements through ReadXmlElements, which runs the
 * loop, or call ReadXmlChildElement from a loop of its own.
 */
#include "Layout/RMSpaceType.h"

#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMAlloc.h"
#include "Layout/RMSpace.h"

// Without a factory: a definition cannot name the base itself.
RM_REGISTER_CLASS(RMSpaceType, Gimbrel::TObject)

RMSpaceType::RMSpaceType(Gimbrel::TAllocator* allocator) : m_UserData(allocator), m_Number(0), m_Chance(1.0f)
{
    m_Name[0] = 0;
    m_UserType[0] = 0;
}

RMSpaceType::~RMSpaceType() = default;

Gimbrel::TClassInfo* RMSpaceType::GetSpaceClass() const { return RMSpace::StaticClassInfo(); }

bool RMSpaceType::ReadXml(Gimbrel::TXmlReader* reader)
{
    Gimbrel::CopyString(m_UserType, sizeof(m_UserType), m_Name);
    reader->ReadString(m_UserType, sizeof(m_UserType), "UserType", false);
    return true;
}

bool RMSpaceType::ReadXmlElements(Gimbrel::TXmlReader* reader,
                                  const std::function<void(Gimbrel::TXmlReader*)>& child)
{
    // The qualified call bypasses virtual dispatch; otherwise an override of ReadXml that uses
    // this method would call itself without end.
    const bool ok = RMSpaceType::ReadXml(reader);
    const int depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (reader->IsElementNamed("UserData"))
            m_UserData.ReadXml(reader);
        else
            child(reader);
    }
    return ok;
}

bool RMSpaceType::ReadXmlChildElement(Gimbrel::TXmlReader* reader)
{
    if (reader->IsElementNamed("Chance"))
    {
        reader->ReadFloat(m_Chance, "Value", false);
        return true;
    }
    if (reader->IsElementNamed("UserData"))
    {
        m_UserData.ReadXml(reader);
        return true;
    }
    return false;
}

void RMSpaceType::SetName(const char* name) { Gimbrel::CopyString(m_Name, sizeof(m_Name), name ? name : ""); }
