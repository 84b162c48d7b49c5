/*
 * Turns level values into attribute text on TinyXML elements. AddXmlElement returns null for a
 * null parent, and the setters need a real element, so test its result where the parent may be
 * null. The vector setters print through snprintf, so their decimal sign follows the C locale.
 */
#include "Layout/RMXmlWrite.h"

#include <tinyxml.h>

#include <cstdio>
#include <string>

#include "Gimbrel/String.h"

TiXmlElement* AddXmlElement(TiXmlElement* parent, const char* name)
{
    if (!parent)
        return nullptr;
    TiXmlElement* element = new TiXmlElement(name);
    if (!element)
        return nullptr;
    // The parent owns the element from here on and deletes it with itself; callers must not.
    parent->LinkEndChild(element);
    return element;
}

void SetXmlIntAttribute(TiXmlElement* element, const char* name, int value)
{
    char text[30];
    std::snprintf(text, sizeof(text), "%d", value);
    element->SetAttribute(name, text);
}

void SetXmlBoolAttribute(TiXmlElement* element, const char* name, bool value)
{
    element->SetAttribute(name, value ? "true" : "false");
}

void SetXmlStringAttribute(TiXmlElement* element, const char* name, const char* value)
{
    // Only well-formed UTF-8 is written, so that the file parses again
    // whatever bytes the level held.
    std::string valid;
    Gimbrel::CopyValidUtf8(valid, value);
    element->SetAttribute(name, valid.c_str());
}

void SetXmlVector3Attribute(TiXmlElement* element, const char* name, const D3DXVECTOR3& value)
{
    char text[100];
    // Six decimals are kept: 1.5, 0, -2 becomes "1.500000 0.000000 -2.000000", and 0.0000001 is
    // written as zero.
    std::snprintf(text, sizeof(text), "%f %f %f", value.x, value.y, value.z);
    element->SetAttribute(name, text);
}

void SetXmlVector4Attribute(TiXmlElement* element, const char* name, float x, float y, float z, float w)
{
    char text[100];
    std::snprintf(text, sizeof(text), "%f %f %f %f", x, y, z, w);
    element->SetAttribute(name, text);
}
