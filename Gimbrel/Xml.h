// XML reading: a depth-first cursor over a parsed document, with typed
// attribute readers that report missing or malformed fields alike.
#pragma once

#include <cstdint>
#include <string>

struct D3DXVECTOR3;
struct D3DXQUATERNION;
class TiXmlDocument;
class TiXmlNode;

namespace Gimbrel
{

class TAllocator;
struct TRect;

// Documents whose elements nest deeper than this are refused before they
// are parsed (the parser recurses per level).
constexpr std::int32_t kXmlMaxDepth = 256;
// Zero bytes that follow the data of every text the parser reads: it may
// look up to three bytes past a character that starts a multi-byte sequence.
constexpr std::uint32_t kXmlTextPadding = 4;

class TXmlReader
{
public:
    // The document is created through the allocator (null: the global heap).
    explicit TXmlReader(TAllocator* allocator = nullptr);
    ~TXmlReader();

    TXmlReader(const TXmlReader&) = delete;
    TXmlReader& operator=(const TXmlReader&) = delete;

    // Parses NUL-terminated text (at most length bytes of it; length only
    // has to be at least 1) from a padded copy. True when the document
    // parsed and has a root element; a document nested deeper than
    // kXmlMaxDepth is refused with an error.
    bool Parse(const char* text, std::int32_t length);
    // The same without a copy, for a buffer of the file manager (length
    // bytes of data and kXmlTextPadding zero bytes after them); name is the
    // file named in messages.
    bool ParseNamed(const char* text, std::int32_t length, const char* name);

    // Cursor. The first NextNode after Parse stays on the root element.
    bool NextNode();
    // Moves on only when the next node is deeper than depth.
    bool NextNodeBelow(std::int32_t depth);
    std::int32_t GetDepth() const { return m_Depth; }
    bool IsElement() const { return m_bElement; }
    bool HasChildren() const;
    bool IsElementNamed(const char* name) const;
    // Empty text when the current node is no element.
    const char* GetElementName() const;
    // Null when missing or when the current node is no element.
    const char* GetAttribute(const char* name) const;

    // Typed readers: true and the destination written only on success; a
    // required field that is missing or malformed is reported.
    bool ReadString(char* buffer, std::int32_t capacity, const char* name, bool required);
    bool ReadText(std::string& text, const char* name, bool required);
    bool ReadInt(std::int32_t& value, const char* name, bool required);
    bool ReadFloat(float& value, const char* name, bool required);
    bool ReadBool(bool& value, const char* name, bool required);
    bool ReadVector2(float* values, const char* name, bool required);
    bool ReadVector3(D3DXVECTOR3& vector, const char* name, bool required);
    bool ReadVector4(float* values, const char* name, bool required);
    bool ReadQuaternion(D3DXQUATERNION& quaternion, const char* name, bool required);
    bool ReadIntPair(std::int32_t* values, const char* name, bool required);
    bool ReadRect(TRect& rect, const char* name, bool required);
    // Optional attributes that must read when present: a value that is no
    // boolean, no finite number or below the minimum is reported with the
    // element, the attribute and the value, and the destination keeps what
    // it held (the default). True when read.
    bool ReadOptionalBool(bool& value, const char* name);
    bool ReadOptionalFloat(float& value, const char* name, float minimum);
    bool ReadOptionalInt(std::int32_t& value, const char* name, std::int32_t minimum);

    // "Xml file '%s' (Line %i, Column %i): %s" at warning or error level.
    void ReportWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* GetFileName() const { return m_FileName; }
    void SetFileName(const char* name);

    // While held, reports are not logged: the first is kept as
    // "Line %i, Column %i: %s" for the caller's own line about the file.
    void HoldReports(bool hold) { m_bHoldReports = hold; m_HeldReport.clear(); }
    const std::string& GetHeldReport() const { return m_HeldReport; }

protected:
    bool Fail(const char* name, bool required);
    // Reports a present attribute whose value is refused; false.
    bool RefuseValue(const char* name, const char* why);
    void GetPosition(int& line, int& column) const;
    void Report(bool error, int line, int column, const char* message);

    char m_FileName[128];
    std::int32_t m_Depth;
    bool m_bElement;
    bool m_bAtStart;
    TAllocator* m_pAllocator;
    TiXmlDocument* m_pDocument;
    TiXmlNode* m_pNode;
    bool m_bHoldReports = false;
    std::string m_HeldReport;
};

// The text as an XML attribute value (for double quotes) that every XML
// reader gives back exactly: & < > " ' and each control character are
// written as references.
std::string EscapeXmlAttribute(const char* text);

} // namespace Gimbrel
