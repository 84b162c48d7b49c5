/*
 * Builds an XML document in memory through light element handles and prints it as text. The
 * writer's document owns the whole node tree, while a handle is a bare pointer into it, so handles
 * must not be used after their writer is gone. Numbers, booleans and vectors are turned into text
 * first and all pass through SetString, which keeps the attribute values valid UTF-8.
 */
#include "Gimbrel/XmlWriter.h"

#include <tinyxml.h>

#include <cstdio>
#include <string>

#include "Gimbrel/String.h"
#include "Platform/Math/D3DXMath.h"

namespace Gimbrel
{

TXmlElement TXmlElement::AddChild(const char* name)
{
    if (!m_pNode)
        return TXmlElement();
    TiXmlElement* child = new TiXmlElement(name);
    // The tree takes ownership of the new node here, so neither this handle nor the caller may
    // delete it.
    m_pNode->LinkEndChild(child);
    return TXmlElement(child);
}

void TXmlElement::SetString(const char* name, const char* value)
{
    if (!m_pNode)
        return;
    // Only well-formed UTF-8 is written, so that the file parses again
    // whatever bytes the value held.
    std::string valid;
    CopyValidUtf8(valid, value);
    m_pNode->SetAttribute(name, valid.c_str());
}

void TXmlElement::SetInt(const char* name, int value)
{
    // The longest int, -2147483648, needs 11 characters and the terminator.
    char text[30];
    std::snprintf(text, sizeof(text), "%d", value);
    SetString(name, text);
}

void TXmlElement::SetBool(const char* name, bool value)
{
    SetString(name, value ? "true" : "false");
}

void TXmlElement::SetVector3(const char* name, const D3DXVECTOR3& value)
{
    char text[100];
    std::snprintf(text, sizeof(text), "%f %f %f", value.x, value.y, value.z);
    SetString(name, text);
}

void TXmlElement::SetVector4(const char* name, float x, float y, float z, float w)
{
    char text[100];
    std::snprintf(text, sizeof(text), "%f %f %f %f", x, y, z, w);
    SetString(name, text);
}

std::string TXmlElement::ToText() const
{
    if (!m_pNode)
        return std::string();
    TiXmlPrinter printer;
    m_pNode->Accept(&printer);
    return std::string(printer.CStr(), printer.Size());
}

const char* TXmlElement::GetAttribute(const char* name) const
{
    return m_pNode ? m_pNode->Attribute(name) : nullptr;
}

TXmlElement TXmlElement::FindChild(const char* name) const
{
    return TXmlElement(m_pNode ? m_pNode->FirstChildElement(name) : nullptr);
}

TXmlElement TXmlElement::NextSibling(const char* name) const
{
    return TXmlElement(m_pNode ? m_pNode->NextSiblingElement(name) : nullptr);
}

TXmlWriter::TXmlWriter(const char* rootName) : m_pDocument(new TiXmlDocument()), m_pRoot(new TiXmlElement(rootName))
{
    m_pDocument->LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    // Children print in link order, so the declaration has to be linked before the root. From here
    // on m_pRoot is a borrowed pointer.
    m_pDocument->LinkEndChild(m_pRoot);
}

TXmlWriter::~TXmlWriter()
{
    // Deleting the document also frees the declaration, the root and all elements below it.
    delete m_pDocument;
}

bool TXmlWriter::ToText(std::string& text) const
{
    TiXmlPrinter printer;
    if (!m_pDocument->Accept(&printer))
        return false;
    text.assign(printer.CStr(), printer.Size());
    return true;
}

} // namespace Gimbrel
