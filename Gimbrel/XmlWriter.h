// XML writing, the counterpart of TXmlReader: a document with a declaration
// and one root element, child elements appended in order, and typed
// attributes written in the forms the readers accept.
#pragma once

#include <string>

struct D3DXVECTOR3;
class TiXmlDocument;
class TiXmlElement;

namespace Gimbrel
{

// One element of a TXmlWriter's document. A null element (from a failed
// AddChild) ignores every call.
class TXmlElement
{
public:
    TXmlElement() = default;
    explicit TXmlElement(TiXmlElement* node) : m_pNode(node) {}

    bool IsNull() const { return m_pNode == nullptr; }
    // A new element appended as the last child.
    TXmlElement AddChild(const char* name);

    // Null text writes an empty attribute.
    void SetString(const char* name, const char* value);
    void SetInt(const char* name, int value);
    // "true" or "false".
    void SetBool(const char* name, bool value);
    // Components with six decimals, separated by spaces.
    void SetVector3(const char* name, const D3DXVECTOR3& value);
    void SetVector4(const char* name, float x, float y, float z, float w);

    // The element and everything below it, without a declaration.
    std::string ToText() const;
    // The attribute's text, or null (tests, and code that checks what it wrote).
    const char* GetAttribute(const char* name) const;
    // The first child element of that name, or a null element.
    TXmlElement FindChild(const char* name) const;
    // The next element of that name after this one, or a null element.
    TXmlElement NextSibling(const char* name) const;

private:
    TiXmlElement* m_pNode = nullptr;
};

class TXmlWriter
{
public:
    explicit TXmlWriter(const char* rootName);
    ~TXmlWriter();

    TXmlWriter(const TXmlWriter&) = delete;
    TXmlWriter& operator=(const TXmlWriter&) = delete;

    TXmlElement GetRoot() const { return TXmlElement(m_pRoot); }
    // The whole document; false when it could not be printed.
    bool ToText(std::string& text) const;

private:
    TiXmlDocument* m_pDocument;
    TiXmlElement* m_pRoot;
};

} // namespace Gimbrel
