/*
 * Reads a text .x file into a flat array of objects linked by index or by name, and walks the
 * resulting graph. Parse checks the fixed header, then Parser pulls tokens from Lexer and appends
 * objects recursively, noting the outermost ones in topLevel. The name index is filled only after
 * the whole text has parsed, so references are resolved on demand by Resolve. Walk visits from the
 * top-level objects down, bounded in depth and in total visits.
 */
#include "Platform/Mesh/XFile.h"

#include <charconv>
#include <cstring>

namespace Mesh
{

namespace
{
// Four fields of four bytes: signature, version, encoding and float size, compared at offsets 0,
// 4, 8 and 12 in Parse.
const size_t kHeaderSize = 16;

// End stands for both the end of the text and a lexical error; Bad tells them apart.
enum class Tok
{
    End,
    Name,
    Number,
    String,
    Open,
    Close,
    Separator,
    Guid,
};

bool IsSpecial(char c)
{
    return c == '{' || c == '}' || c == ';' || c == ',' || c == '"' || c == '<' || c == '>';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Tokens are ranges in the caller's text, which must outlive the lexer. Number holds a valid value
// only right after Next returned Tok::Number.
class Lexer
{
public:
    Lexer(const char* text, size_t size) : m_at(text), m_end(text + size) {}

    // The next token; its text in [start, start + length).
    Tok Next()
    {
        SkipSpaceAndComments();
        m_start = m_at;
        m_length = 0;
        if (m_at >= m_end)
            return Tok::End;
        const char c = *m_at;
        if (c == '{' || c == '}')
        {
            ++m_at;
            return c == '{' ? Tok::Open : Tok::Close;
        }
        if (c == ';' || c == ',')
        {
            ++m_at;
            return Tok::Separator;
        }
        if (c == '"' || c == '<')
        {
            // There are no escapes: the first matching close character ends the token, and line
            // breaks may lie inside. With none found, m_start stays on the opening character, so
            // an error names the line where the string began.
            const char close = c == '"' ? '"' : '>';
            const char* stop = static_cast<const char*>(std::memchr(m_at + 1, close, size_t(m_end - m_at - 1)));
            if (!stop)
            {
                m_at = m_end;
                m_bad = true;
                return Tok::End;
            }
            m_start = m_at + 1;
            m_length = size_t(stop - m_start);
            m_at = stop + 1;
            return c == '"' ? Tok::String : Tok::Guid;
        }
        if (c == '>')
        {
            m_bad = true;
            return Tok::End;
        }
        // Special characters and comment starts were dealt with above, so this takes at least one
        // character and Next cannot stall. A single slash stays part of the token.
        while (m_at < m_end && !IsSpace(*m_at) && !IsSpecial(*m_at) && *m_at != '#' &&
               !(*m_at == '/' && m_at + 1 < m_end && m_at[1] == '/'))
            ++m_at;
        m_length = size_t(m_at - m_start);
        const char first = *m_start;
        if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.')
        {
            // from_chars accepts no leading plus, so it is stepped over. The number must fill the
            // token: 3DMesh stops at D and becomes a Name, as does 1e400, which is out of range
            // for a double.
            const char* from = m_start + (first == '+' ? 1 : 0);
            auto [end, ec] = std::from_chars(from, m_at, m_number);
            if (ec == std::errc() && end == m_at)
                return Tok::Number;
        }
        return Tok::Name;
    }

    std::string Text() const { return std::string(m_start, m_length); }
    double Number() const { return m_number; }
    bool Bad() const { return m_bad; }
    // Counts up to the start of the last token. The text begins right after the header, so a line
    // break there is counted and the next line is 2, as in the whole file.
    size_t Line(const char* begin) const
    {
        size_t line = 1;
        for (const char* p = begin; p < m_start; ++p)
            line += *p == '\n' ? 1 : 0;
        return line;
    }

private:
    void SkipSpaceAndComments()
    {
        while (m_at < m_end)
        {
            if (IsSpace(*m_at))
                ++m_at;
            else if (*m_at == '#' || (*m_at == '/' && m_at + 1 < m_end && m_at[1] == '/'))
            {
                const char* eol = static_cast<const char*>(std::memchr(m_at, '\n', size_t(m_end - m_at)));
                m_at = eol ? eol + 1 : m_end;
            }
            else
                break;
        }
    }

    const char* m_at;
    const char* m_end;
    const char* m_start = nullptr;
    size_t m_length = 0;
    double m_number = 0.0;
    bool m_bad = false;
};

class Parser
{
public:
    Parser(XFile& file, const char* text, size_t size) : m_file(file), m_lexer(text, size), m_begin(text) {}

    bool Run(std::string* error)
    {
        for (;;)
        {
            Tok tok = m_lexer.Next();
            if (tok == Tok::End)
                return !m_lexer.Bad() || Fail(error, "unterminated string or id");
            if (tok != Tok::Name)
                return Fail(error, "expected an object");
            std::string type = m_lexer.Text();
            if (type == "template")
            {
                if (!SkipTemplate())
                    return Fail(error, "unterminated template");
                continue;
            }
            const int index = ParseObject(std::move(type), 1, error);
            if (index < 0)
                return false;
            m_file.topLevel.push_back(index);
        }
    }

private:
    bool Fail(std::string* error, const char* what)
    {
        // Only an empty string is filled, so the first message stands while failures pass up the
        // recursion, and text the caller left in error is kept.
        if (error && error->empty())
            *error = std::string(what) + " at line " + std::to_string(m_lexer.Line(m_begin));
        return false;
    }

    bool SkipTemplate()
    {
        // Nested braces are counted: { { } } goes 1, 2, 1, 0 and ends there. A close brace before
        // any open one takes depth to -1 and fails.
        int depth = 0;
        for (;;)
        {
            Tok tok = m_lexer.Next();
            if (tok == Tok::End)
                return false;
            if (tok == Tok::Open)
                ++depth;
            else if (tok == Tok::Close && --depth <= 0)
                return depth == 0;
        }
    }

    // The type is read; parses "[name] [<guid>] { ... }". Answers the index.
    int ParseObject(std::string type, int depth, std::string* error)
    {
        // Bounds the recursion; top-level objects start at depth 1. Fail's result is dropped by
        // the comma, leaving -1 as the answer.
        if (depth > XFile::kMaxDepth)
            return Fail(error, "objects nested too deep"), -1;
        XObject object;
        object.type = std::move(type);
        Tok tok = m_lexer.Next();
        if (tok == Tok::Name)
        {
            object.name = m_lexer.Text();
            tok = m_lexer.Next();
        }
        if (tok == Tok::Guid)
            tok = m_lexer.Next();
        if (tok != Tok::Open)
            return Fail(error, "expected '{'"), -1;
        if (m_file.objects.size() >= XFile::kMaxObjects)
            return Fail(error, "too many objects"), -1;
        // The object is stored before its children, so a parent has a lower index than its nested
        // objects. Nested calls grow the array and may move it, so the code below goes through
        // index each time and must not hold a reference.
        const int index = int(m_file.objects.size());
        m_file.objects.push_back(std::move(object));
        for (;;)
        {
            tok = m_lexer.Next();
            switch (tok)
            {
            case Tok::Close:
                return index;
            // Separators leave no trace: 3;1,2,3;; yields the flat list 3, 1, 2, 3, and grouping
            // is left to the reader of the numbers.
            case Tok::Separator:
                break;
            case Tok::Number:
                m_file.objects[size_t(index)].numbers.push_back(m_lexer.Number());
                break;
            case Tok::String:
                m_file.objects[size_t(index)].strings.push_back(m_lexer.Text());
                break;
            case Tok::Open:
            {
                // A brace directly inside an object is a reference by name. Only the name is
                // stored, so it may point to an object defined later.
                XObject::Child child;
                if (m_lexer.Next() != Tok::Name)
                    return Fail(error, "expected a reference name"), -1;
                child.reference = m_lexer.Text();
                tok = m_lexer.Next();
                if (tok == Tok::Guid)
                    tok = m_lexer.Next();
                if (tok != Tok::Close)
                    return Fail(error, "expected '}' after a reference"), -1;
                m_file.objects[size_t(index)].children.push_back(std::move(child));
                break;
            }
            case Tok::Name:
            {
                const int child = ParseObject(m_lexer.Text(), depth + 1, error);
                if (child < 0)
                    return -1;
                XObject::Child entry;
                entry.object = child;
                m_file.objects[size_t(index)].children.push_back(std::move(entry));
                break;
            }
            case Tok::Guid:
                return Fail(error, "unexpected id"), -1;
            case Tok::End:
                return Fail(error, "file ends inside an object"), -1;
            }
        }
    }

    XFile& m_file;
    Lexer m_lexer;
    const char* m_begin;
};
} // namespace

namespace
{
// Replaces whatever error held, unlike Parser::Fail.
bool SetError(std::string* error, const char* what)
{
    if (error)
        *error = what;
    return false;
}
} // namespace

bool XFile::Parse(const char* text, size_t size, std::string* error)
{
    objects.clear();
    topLevel.clear();
    m_names.clear();
    if (!text || size < kHeaderSize)
        return SetError(error, "file too short");
    if (size > kMaxFileSize)
        return SetError(error, "file too large");
    if (std::memcmp(text, "xof ", 4) != 0 ||
        (std::memcmp(text + 4, "0302", 4) != 0 && std::memcmp(text + 4, "0303", 4) != 0))
        return SetError(error, "not a .x file of version 3.2 or 3.3");
    if (std::memcmp(text + 8, "txt ", 4) != 0)
        return SetError(error, "only text .x files are read");
    if (std::memcmp(text + 12, "0032", 4) != 0)
        return SetError(error, "only 32-bit floats are read");
    Parser parser(*this, text + kHeaderSize, size - kHeaderSize);
    if (!parser.Run(error))
    {
        objects.clear();
        topLevel.clear();
        return false;
    }
    // A failed parse never gets here, so m_names stays empty as cleared above.
    for (size_t i = 0; i < objects.size(); ++i)
        if (!objects[i].name.empty())
            m_names.emplace(objects[i].name, int(i));
    return true;
}

int XFile::Find(const std::string& name) const
{
    auto it = m_names.find(name);
    return it == m_names.end() ? -1 : it->second;
}

int XFile::Resolve(const XObject::Child& child) const
{
    return child.object >= 0 ? child.object : Find(child.reference);
}

// onPath marks the objects between the root and the current one, which stops cycles. visitsLeft
// limits repeats: in a chain of 20 objects where each refers to the next twice, the last would be
// reached 2^19 times.
struct XFile::WalkState
{
    const std::function<void(const XObject&, const std::string&)>& visit;
    std::vector<bool> onPath;
    size_t visitsLeft;
};

void XFile::Walk(const std::function<void(const XObject&, const std::string&)>& visit) const
{
    static const std::string kNoName;
    WalkState state{visit, std::vector<bool>(objects.size(), false), objects.size() * kVisitsPerObject};
    // Top-level objects are passed kNoName even when they have a name of their own.
    for (int index : topLevel)
        WalkFrom(index, kNoName, 0, state);
}

void XFile::WalkFrom(int index, const std::string& reachedName, int depth, WalkState& state) const
{
    if (state.visitsLeft == 0)
        return;
    --state.visitsLeft;
    const XObject& object = objects[size_t(index)];
    state.visit(object, reachedName);
    // An object at the depth limit is still visited; only its children are left out.
    if (depth >= kMaxDepth)
        return;
    state.onPath[size_t(index)] = true;
    for (const XObject::Child& child : object.children)
    {
        // Unresolved references are skipped silently. If A refers to B and B to A, the walk from A
        // visits A, then B, and stops.
        const int target = Resolve(child);
        if (target >= 0 && !state.onPath[size_t(target)])
            WalkFrom(target, child.object >= 0 ? objects[size_t(target)].name : child.reference, depth + 1, state);
    }
    // Cleared on the way out, so an object shared by two parents is visited under each.
    state.onPath[size_t(index)] = false;
}

} // namespace Mesh
