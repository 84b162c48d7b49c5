// Helpers for writing level data as XML elements and attributes.
#pragma once

#include "Platform/Math/D3DXMath.h"

class TiXmlElement;

// A new element appended as the parent's last child.
TiXmlElement* AddXmlElement(TiXmlElement* parent, const char* name);
void SetXmlIntAttribute(TiXmlElement* element, const char* name, int value);
void SetXmlBoolAttribute(TiXmlElement* element, const char* name, bool value);
void SetXmlStringAttribute(TiXmlElement* element, const char* name, const char* value);
void SetXmlVector3Attribute(TiXmlElement* element, const char* name, const D3DXVECTOR3& value);
void SetXmlVector4Attribute(TiXmlElement* element, const char* name, float x, float y, float z, float w);
