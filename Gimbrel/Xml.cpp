/*
 * Loads XML text into a TinyXML tree and walks it depth first with one cursor, handing out
 * attribute values as typed data. A parse first replaces bytes that are not UTF-8, then checks the
 * nesting, and only then builds the tree and puts the cursor on its root. The caller steps the
 * cursor and reads the attributes of the node it rests on. Messages take their position from that
 * node where there is one, and go to the log or, while reports are held, into a single kept line.
 */
#include "Gimbrel/Xml.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <tinyxml.h>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Platform/Math/D3DXMath.h"

namespace Gimbrel
{

namespace
{

bool ConvertLeading(const char*& text, float& value)
{
    return ConvertLeadingFloat(text, value);
}

// Base 0 lets integer lists take prefixed numbers: "0x10 010" gives 16 and 8, whereas ReadInt goes
// through ParseInt and reads "010" as 10.
bool ConvertLeading(const char*& text, std::int32_t& value)
{
    return ConvertLeadingInt(text, 0, value);
}

// Reads count (at most 4) numbers in a row; values is written only when all
// converted. False for a null text or destination.
template <typename T>
bool ConvertList(const char* text, T* values, int count)
{
    if (!text || !values)
        return false;
    // Numbers gather here first, so "1 2 x" with count 3 fails at x and leaves values untouched.
    // Text after the last number is not looked at: "1 2 3" with count 2 gives 1 and 2.
    T parsed[4];
    for (int i = 0; i < count; ++i)
        if (!ConvertLeading(text, parsed[i]))
            return false;
    for (int i = 0; i < count; ++i)
        values[i] = parsed[i];
    return true;
}

// The document's memory is taken from the allocator, aligned by hand since
// pile allocators pack their blocks.
constexpr std::size_t kDocumentAlign = alignof(TiXmlDocument);
// Room for the raw block's address, the worst alignment gap and the document.
constexpr std::size_t kDocumentBlockSize = sizeof(void*) + kDocumentAlign - 1 + sizeof(TiXmlDocument);

// Skips past the first occurrence of end at or after text; null when none.
const char* SkipPast(const char* text, const char* end)
{
    const char* found = std::strstr(text, end);
    return found ? found + std::strlen(end) : nullptr;
}

// The first element that opens deeper than the limit, or null. A linear scan
// that follows markup only as far as nesting needs: comments, CDATA,
// declarations and quoted attribute values are passed over whole.
const char* FindTooDeepElement(const char* text, std::int32_t limit)
{
    // Number of elements open at p. With limit 2, a holding b holding c returns the start of c's
    // tag, where depth would become 3; a self-closing tag opens nothing and leaves the count
    // alone.
    std::int32_t depth = 0;
    const char* p = text;
    while ((p = std::strchr(p, '<')) != nullptr)
    {
        const char* tag = p;
        if (std::strncmp(p, "<!--", 4) == 0)
            p = SkipPast(p + 4, "-->");
        else if (std::strncmp(p, "<![CDATA[", 9) == 0)
            p = SkipPast(p + 9, "]]>");
        else if (p[1] == '?' || p[1] == '!')
            p = SkipPast(p + 2, ">");
        else if (p[1] == '/')
        {
            // A stray closing tag must not take the count below 0, or the elements after it could
            // nest deeper than the limit unnoticed.
            if (depth > 0)
                --depth;
            p = SkipPast(p + 2, ">");
        }
        else
        {
            ++p;
            // The quote character now open, or 0. While it is set, a '>' belongs to the attribute
            // value and does not end the tag, and the other kind of quote is plain text.
            char quote = 0;
            for (; *p && (quote || *p != '>'); ++p)
            {
                if (quote && *p == quote)
                    quote = 0;
                else if (!quote && (*p == '"' || *p == '\''))
                    quote = *p;
            }
            // The text ends inside this tag, so no further element can open.
            if (!*p)
                return nullptr;
            if (p[-1] != '/' && ++depth > limit)
                return tag;
            ++p;
        }
        if (!p)
            return nullptr;
    }
    return nullptr;
}

// Line and column (from 1) of a place in the text.
void PositionOf(const char* text, const char* place, int& line, int& column)
{
    line = 1;
    const char* lineStart = text;
    for (const char* p = text; p < place; ++p)
        if (*p == '\n')
        {
            ++line;
            lineStart = p + 1;
        }
    // Columns count bytes, not characters. A place two bytes after a newline has lineStart one
    // byte after it, so the column is 2.
    column = int(place - lineStart) + 1;
}

} // namespace

TXmlReader::TXmlReader(TAllocator* allocator)
    : m_Depth(0), m_bElement(false), m_bAtStart(false), m_pAllocator(allocator),
      m_pDocument(nullptr), m_pNode(nullptr)
{
    m_FileName[0] = 0;
    void* memory = m_pAllocator
                       ? m_pAllocator->Allocate(std::uint32_t(kDocumentBlockSize))
                       : nullptr;
    if (memory)
    {
        // The raw block is kept just before the aligned document.
        std::uintptr_t address = reinterpret_cast<std::uintptr_t>(memory) + sizeof(void*);
        // Rounds up to the next multiple of the alignment. With 8-byte pointers and alignment 8, a
        // block at 1001 gives 1009, rounded to 1016; the raw address then fits in 1008 to 1015,
        // and the document ends exactly where the block does.
        address = (address + kDocumentAlign - 1) & ~std::uintptr_t(kDocumentAlign - 1);
        m_pDocument = ::new (reinterpret_cast<void*>(address)) TiXmlDocument();
        std::memcpy(reinterpret_cast<char*>(address) - sizeof(void*), &memory, sizeof(void*));
    }
    else
    {
        // Also reached when the allocator had no block to give. Clearing the pointer makes the
        // destructor use delete, which must match this new.
        m_pAllocator = nullptr;
        m_pDocument = new TiXmlDocument();
    }
}

TXmlReader::~TXmlReader()
{
    m_FileName[0] = 0;
    m_bElement = m_bAtStart = false;
    m_Depth = 0;
    m_pNode = nullptr;
    if (m_pAllocator)
    {
        void* memory;
        // Free needs the address Allocate returned, not the aligned one. It lies outside the
        // document, which was built by placement new and so has its destructor called by hand.
        std::memcpy(&memory, reinterpret_cast<char*>(m_pDocument) - sizeof(void*), sizeof(void*));
        m_pDocument->~TiXmlDocument();
        m_pAllocator->Free(memory);
    }
    else
        delete m_pDocument;
}

void TXmlReader::SetFileName(const char* name)
{
    std::snprintf(m_FileName, sizeof m_FileName, "%s", name ? name : "");
}

bool TXmlReader::Parse(const char* text, std::int32_t length)
{
    // Nothing can be copied, but ParseNamed still resets the cursor before it returns false.
    if (!text || length < 1)
        return ParseNamed(text, length, "");
    std::string padded(text, strnlen(text, std::size_t(length)));
    const std::int32_t size = std::int32_t(padded.size());
    padded.append(kXmlTextPadding, '\0');
    // An empty text has size 0; passing 1 gets it past the length check, so that it is reported as
    // having no root element instead of failing silently.
    return ParseNamed(padded.c_str(), size < 1 ? 1 : size, "");
}

bool TXmlReader::ParseNamed(const char* text, std::int32_t length, const char* name)
{
    SetFileName(name);
    m_Depth = 0;
    m_bAtStart = true;
    m_bElement = false;
    m_pNode = nullptr;
    if (!text || length < 1)
        return false;

    // The parser skips the bytes a lead byte announces, so bytes that are not
    // UTF-8 change what parses; they are replaced first.
    std::string valid;
    if (!IsValidUtf8(text))
    {
        CopyValidUtf8(valid, text);
        // The replacement needs the same padding as the caller's buffer. The string is declared
        // outside this block because text points into it until the parse is done.
        valid.append(kXmlTextPadding, '\0');
        text = valid.c_str();
        ReportWarning("Text that is not UTF-8 replaced");
    }
    m_pDocument->Clear();
    m_pDocument->ClearError();
    if (const char* deep = FindTooDeepElement(text, kXmlMaxDepth))
    {
        int line, column;
        // There is no node yet to give a position, so it is counted from the text and passed
        // straight to Report.
        PositionOf(text, deep, line, column);
        char message[64];
        std::snprintf(message, sizeof message, "Elements nested deeper than %i levels", int(kXmlMaxDepth));
        Report(true, line, column, message);
        return false;
    }
    m_pDocument->Parse(text);
    m_pNode = m_pDocument->RootElement();

    const bool failed = m_pDocument->Error();
    if (failed)
        ReportError("Failed to parse file");
    if (!m_pNode)
        ReportError("No root element (or file in incorrect format)");
    // Cleared only after the reports: when the parser got as far as a root before failing, that
    // root gives the message its position. A failed parse then leaves no partial tree to walk.
    if (failed)
        m_pNode = nullptr;
    return m_pNode != nullptr;
}

bool TXmlReader::NextNode()
{
    if (m_bAtStart)
    {
        // The parse already left the cursor on the root, so the first call only uses up the flag
        // and depth stays 0.
        m_bAtStart = false;
        if (m_pNode)
            m_bElement = m_pNode->Type() == TiXmlNode::TINYXML_ELEMENT;
        return m_pNode != nullptr;
    }
    if (!m_pNode)
        return false;

    if (TiXmlNode* child = m_pNode->FirstChild())
    {
        m_pNode = child;
        ++m_Depth;
    }
    else if (TiXmlNode* sibling = m_pNode->NextSibling())
        m_pNode = sibling;
    else
    {
        // Climbs to the nearest ancestor with a next sibling, one level per step. If a holds b and
        // d, and b holds c, then from c (depth 2) it climbs to b (depth 1) and moves to d, also at
        // depth 1. At the end of the tree it runs past the document node and the cursor becomes
        // null.
        TiXmlNode* node = m_pNode;
        while (node && !node->NextSibling())
        {
            node = node->Parent();
            --m_Depth;
        }
        m_pNode = node ? node->NextSibling() : nullptr;
    }
    if (m_pNode)
        m_bElement = m_pNode->Type() == TiXmlNode::TINYXML_ELEMENT;
    return m_pNode != nullptr;
}

bool TXmlReader::NextNodeBelow(std::int32_t depth)
{
    if (!m_pNode)
        return false;
    // Works out the depth NextNode would reach, without moving; the cases must stay in step with
    // that method. If a holds b and d, and b holds c, a call from c with depth 1 finds d at depth
    // 1 and refuses. The cursor stays on c, so an outer loop using depth 0 can then move on to d.
    // Before the first step the next node is the root at depth 0, which only a negative depth lets
    // through.
    std::int32_t next = m_Depth;
    if (!m_bAtStart)
    {
        if (m_pNode->FirstChild())
            next = m_Depth + 1;
        else if (!m_pNode->NextSibling())
        {
            const TiXmlNode* node = m_pNode;
            while (node && !node->NextSibling())
            {
                node = node->Parent();
                --next;
            }
        }
    }
    if (next <= depth)
        return false;
    return NextNode();
}

bool TXmlReader::HasChildren() const
{
    // Text and comments count as children too, not just elements.
    return m_pNode && m_pNode->FirstChild();
}

bool TXmlReader::IsElementNamed(const char* name) const
{
    // m_bElement is false until the first NextNode, so the root matches no name before that. It
    // keeps its last value when the walk ends, hence the separate test of m_pNode.
    return m_bElement && m_pNode && m_pNode->Type() == TiXmlNode::TINYXML_ELEMENT && name &&
           std::strcmp(m_pNode->Value(), name) == 0;
}

const char* TXmlReader::GetElementName() const
{
    if (!m_pNode || m_pNode->Type() != TiXmlNode::TINYXML_ELEMENT)
        return "";
    return m_pNode->Value();
}

const char* TXmlReader::GetAttribute(const char* name) const
{
    if (!m_pNode || !name)
        return nullptr;
    const TiXmlElement* element = m_pNode->ToElement();
    return element ? element->Attribute(name) : nullptr;
}

bool TXmlReader::Fail(const char* name, bool required)
{
    // A malformed value gets the same message as a missing one. The result is false either way, so
    // that readers can end with this call.
    if (required)
        ReportError("Missing field '%s'\n", name ? name : "");
    return false;
}

bool TXmlReader::RefuseValue(const char* name, const char* why)
{
    const char* value = GetAttribute(name);
    ReportWarning("<%s> attribute '%s' is '%s': %s; keeping the default\n", GetElementName(), name ? name : "",
                  value ? value : "", why);
    return false;
}

bool TXmlReader::ReadOptionalBool(bool& value, const char* name)
{
    if (!GetAttribute(name))
        return false;
    // Passing false for required keeps Fail quiet, so a bad value is reported once, by
    // RefuseValue.
    return ReadBool(value, name, false) || RefuseValue(name, "not a boolean");
}

namespace
{
// Why a value was refused, or null when it stands.
const char* BelowMinimum(double value, double minimum, char* text, std::size_t size)
{
    // A double holds each float and 32-bit integer exactly, so both numeric readers can share this
    // test. The reason returned points into the caller's text, which must outlive the report.
    if (value >= minimum)
        return nullptr;
    std::snprintf(text, size, "below %g", minimum);
    return text;
}
} // namespace

bool TXmlReader::ReadOptionalFloat(float& value, const char* name, float minimum)
{
    if (!GetAttribute(name))
        return false;
    float read = 0.0f;
    char below[64];
    // The first reason that applies wins: with minimum 0.5, "abc" is not a number and "0.25" is
    // "below 0.5". Finiteness is tested before the range, since a NaN would fail that comparison
    // too and get the wrong reason.
    const char* why = !ReadFloat(read, name, false) ? "not a number"
                      : !std::isfinite(read)        ? "not a finite number"
                                                    : BelowMinimum(read, minimum, below, sizeof below);
    if (why)
        return RefuseValue(name, why);
    value = read;
    return true;
}

bool TXmlReader::ReadOptionalInt(std::int32_t& value, const char* name, std::int32_t minimum)
{
    if (!GetAttribute(name))
        return false;
    // ReadInt also stores numbers below the minimum, so it writes to a local and value changes
    // only once the number is accepted.
    std::int32_t read = 0;
    char below[64];
    const char* why =
        !ReadInt(read, name, false) ? "not a whole number" : BelowMinimum(read, minimum, below, sizeof below);
    if (why)
        return RefuseValue(name, why);
    value = read;
    return true;
}

bool TXmlReader::ReadString(char* buffer, std::int32_t capacity, const char* name, bool required)
{
    const char* value = GetAttribute(name);
    if (!value || !buffer || capacity < 1)
        return Fail(name, required);
    // A value that is too long is cut and still counts as read: capacity 4 turns "abcdef" into
    // "abc".
    std::snprintf(buffer, std::size_t(capacity), "%s", value);
    return true;
}

bool TXmlReader::ReadText(std::string& text, const char* name, bool required)
{
    const char* value = GetAttribute(name);
    if (!value)
        return Fail(name, required);
    text = value;
    return true;
}

bool TXmlReader::ReadInt(std::int32_t& value, const char* name, bool required)
{
    // ParseInt refuses a null text, so a missing attribute needs no test here; ReadFloat and
    // ReadBool rely on the same rule.
    return ParseInt(GetAttribute(name), value) || Fail(name, required);
}

bool TXmlReader::ReadFloat(float& value, const char* name, bool required)
{
    return ParseFloat(GetAttribute(name), value) || Fail(name, required);
}

bool TXmlReader::ReadBool(bool& value, const char* name, bool required)
{
    return ParseBool(GetAttribute(name), value) || Fail(name, required);
}

bool TXmlReader::ReadVector2(float* values, const char* name, bool required)
{
    return ConvertList(GetAttribute(name), values, 2) || Fail(name, required);
}

bool TXmlReader::ReadVector3(D3DXVECTOR3& vector, const char* name, bool required)
{
    float values[3];
    if (!ConvertList(GetAttribute(name), values, 3))
        return Fail(name, required);
    vector.x = values[0];
    vector.y = values[1];
    vector.z = values[2];
    return true;
}

bool TXmlReader::ReadVector4(float* values, const char* name, bool required)
{
    return ConvertList(GetAttribute(name), values, 4) || Fail(name, required);
}

bool TXmlReader::ReadQuaternion(D3DXQUATERNION& quaternion, const char* name, bool required)
{
    float values[4];
    // ReadVector4 has already reported a required field, so Fail here would report it twice. The
    // components are stored as written, without the normalising that ParseQuaternion does.
    if (!ReadVector4(values, name, required))
        return false;
    quaternion.x = values[0];
    quaternion.y = values[1];
    quaternion.z = values[2];
    quaternion.w = values[3];
    return true;
}

bool TXmlReader::ReadIntPair(std::int32_t* values, const char* name, bool required)
{
    return ConvertList(GetAttribute(name), values, 2) || Fail(name, required);
}

bool TXmlReader::ReadRect(TRect& rect, const char* name, bool required)
{
    std::int32_t values[4];
    if (!ConvertList(GetAttribute(name), values, 4))
        return Fail(name, required);
    // The text gives edges, not a size: "10 20 110 70" is 100 wide and 50 high. Edges in reverse
    // order are stored as they stand.
    rect.left = values[0];
    rect.top = values[1];
    rect.right = values[2];
    rect.bottom = values[3];
    return true;
}

std::string EscapeXmlAttribute(const char* text)
{
    std::string escaped;
    for (const char* c = text ? text : ""; *c; ++c)
    {
        // Unsigned, so that bytes from 0x80 up do not compare as negative and fall under the
        // control character test; UTF-8 sequences pass through unchanged.
        const unsigned char byte = static_cast<unsigned char>(*c);
        switch (byte)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            // A raw tab or newline in an attribute is turned into a space by a conforming XML
            // reader, while a reference survives: newline becomes "&#x0A;". That is six characters
            // and a terminator, which fits the buffer.
            if (byte < 0x20 || byte == 0x7F)
            {
                char reference[8];
                std::snprintf(reference, sizeof reference, "&#x%02X;", byte);
                escaped += reference;
            }
            else
                escaped += char(byte);
        }
    }
    return escaped;
}

void TXmlReader::GetPosition(int& line, int& column) const
{
    line = m_pNode ? m_pNode->Row() : 0;
    column = m_pNode ? m_pNode->Column() : 0;
}

void TXmlReader::ReportWarning(const char* format, ...)
{
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    int line, column;
    GetPosition(line, column);
    Report(false, line, column, message);
}

void TXmlReader::ReportError(const char* format, ...)
{
    char message[512];
    va_list args;
    va_start(args, format);
    // Formatted here, cut to 511 characters, so that Report receives finished text and never
    // treats it as a format.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    int line, column;
    GetPosition(line, column);
    Report(true, line, column, message);
}

void TXmlReader::Report(bool error, int line, int column, const char* message)
{
    if (m_bHoldReports)
    {
        // Only the first report is kept, be it warning or error, as later ones often follow from
        // it: a text without a root that fails to parse gives two errors, and the parse failure is
        // the one held.
        if (m_HeldReport.empty())
        {
            char text[256];
            std::snprintf(text, sizeof text, "Line %i, Column %i: %s", line, column, message);
            m_HeldReport = text;
        }
        return;
    }
    if (!error)
    {
        LogWarning("Xml file '%s' (Line %i, Column %i): %s", m_FileName, line, column, message);
        return;
    }
    // The whole line is cut to 255 characters.
    char text[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
    std::snprintf(text, sizeof text, "Xml file '%s' (Line %i, Column %i): %s", m_FileName, line,
                  column, message);
#pragma GCC diagnostic pop
    // Passed as an argument because the text can contain a '%' from a file name or attribute
    // value.
    LogError("%s", text);
}

} // namespace Gimbrel
