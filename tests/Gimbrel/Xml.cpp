/*
 * Checks the XML reader by parsing small texts and looking at the cursor, the typed attribute
 * readers and the log lines they cause. The fixture replaces the global log writer with
 * CaptureLog, which stores lines in g_Lines for the tests to inspect. A test parses first, then
 * calls NextNode to step onto the root, and only then reads attributes. The last tests check the
 * nesting limit and that the document lives in memory from the given allocator.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"

#include <tinyxml.h>
#include "Platform/Math/D3DXMath.h"

using Gimbrel::TXmlReader;

namespace
{

struct LogLine
{
    int level;
    std::string text;
};

// Global because the log writer is a plain function without a context argument. Tests clear it
// before a step whose lines they count.
std::vector<LogLine> g_Lines;

void CaptureLog(int level, const char* format, va_list args)
{
    // Larger than the 255 characters to which the reader cuts its lines, so the length test
    // measures the reader's cut and not this one.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    g_Lines.push_back({level, text});
}

// Swaps the log writer for the length of one test and puts the old one back, so later tests in the
// same program log as before.
class Xml : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousWriter = g_pLogWriter;
        g_pLogWriter = CaptureLog;
        g_Lines.clear();
    }
    void TearDown() override { g_pLogWriter = m_PreviousWriter; }

    bool Parse(TXmlReader& reader, const char* text)
    {
        // The length leaves out the terminator.
        return reader.Parse(text, std::int32_t(std::strlen(text)));
    }

    TLogWriter m_PreviousWriter = nullptr;
};

struct Visit
{
    std::string name; // "" for a node that is no element
    int depth;
    bool operator==(const Visit&) const = default;
};

// Walks on from the current node for as long as nodes lie deeper than the given depth, in document
// order. Afterwards the cursor is still on the last node visited, so a caller's outer loop can go
// on from there.
std::vector<Visit> VisitBelow(TXmlReader& reader, int depth)
{
    std::vector<Visit> visits;
    while (reader.NextNodeBelow(depth))
        visits.push_back({reader.IsElement() ? reader.GetElementName() : "", reader.GetDepth()});
    return visits;
}

} // namespace

TEST_F(Xml, RootWithoutChildren)
{
    TXmlReader reader;
    ASSERT_TRUE(Parse(reader, "<?xml version=\"1.0\"?><Root/>"));
    // Parsing leaves the cursor before the root. The first step lands on the root at depth 0 and
    // passes over the declaration.
    EXPECT_TRUE(reader.NextNode());
    EXPECT_TRUE(reader.IsElementNamed("Root"));
    EXPECT_FALSE(reader.IsElementNamed("root"));
    EXPECT_EQ(reader.GetDepth(), 0);
    EXPECT_FALSE(reader.HasChildren());
    EXPECT_FALSE(reader.NextNode());
    // Asking again at the end stays false and does not start over.
    EXPECT_FALSE(reader.NextNode());
    EXPECT_TRUE(g_Lines.empty());
}

TEST_F(Xml, CursorVisitsCommentsAndGrandchildren)
{
    TXmlReader reader;
    ASSERT_TRUE(Parse(reader, "<Root>\n"
                              "  <Var Name=\"a\"/>\n"
                              "  <!-- between -->\n"
                              "  <Var Name=\"b\"><Child><Grandchild/></Child></Var>\n"
                              "</Root>\n"));
    ASSERT_TRUE(reader.NextNode());
    // Loops compare with the depth saved here, because the reader's own depth changes with each
    // step.
    const int root = reader.GetDepth();
    ASSERT_TRUE(reader.NextNodeBelow(root));
    EXPECT_TRUE(reader.IsElementNamed("Var"));
    EXPECT_EQ(reader.GetDepth(), 1);
    ASSERT_TRUE(reader.NextNodeBelow(root));
    // Comments are visited too, so a loop must check IsElement or the name before it reads
    // attributes.
    EXPECT_FALSE(reader.IsElement());
    EXPECT_STREQ(reader.GetElementName(), "");
    EXPECT_EQ(reader.GetAttribute("Name"), nullptr);
    ASSERT_TRUE(reader.NextNodeBelow(root));
    ASSERT_TRUE(reader.IsElementNamed("Var"));
    EXPECT_STREQ(reader.GetAttribute("Name"), "b");
    EXPECT_TRUE(reader.HasChildren());

    // The subtree of the second Var: child and grandchild with their depths.
    const int var = reader.GetDepth();
    // Nodes at any depth below the start are returned, not just direct children; code that wants
    // children alone has to compare depths.
    EXPECT_EQ(VisitBelow(reader, var), (std::vector<Visit>{{"Child", 2}, {"Grandchild", 3}}));
    // The cursor stays on the grandchild; the root's loop is over too.
    EXPECT_TRUE(reader.IsElementNamed("Grandchild"));
    EXPECT_FALSE(reader.NextNodeBelow(root));
    EXPECT_TRUE(reader.IsElementNamed("Grandchild"));
    EXPECT_FALSE(reader.NextNode());
}

TEST_F(Xml, WholeDocumentWalk)
{
    TXmlReader reader;
    ASSERT_TRUE(Parse(reader, "<A><B><C/></B><D/></A>"));
    std::vector<Visit> visits;
    while (reader.NextNode())
        visits.push_back({reader.GetElementName(), reader.GetDepth()});
    // Parents come before their children, and D follows C although it is one level higher.
    EXPECT_EQ(visits, (std::vector<Visit>{{"A", 0}, {"B", 1}, {"C", 2}, {"D", 1}}));
}

TEST_F(Xml, TypedReaders)
{
    TXmlReader reader;
    ASSERT_TRUE(Parse(reader, "<Root"
                              " T='True' t='t' one='1' F='F' f='false' zero='0' yes='yes' empty=''"
                              " v2='1.5 -2' v3two='1 2' v3four='1 2 3 4' v4='1 2 3 4'"
                              " pair='0x10 010' pairbad='1' rect='1 2 3 -4'"
                              " int='12abc' int10='010' inthex='0x10' intbig='99999999999' intneg=' -7'"
                              " float='2.5e1' nofloat='abc'"
                              " long='0123456789012345678901234567890123456789'/>"));
    ASSERT_TRUE(reader.NextNode());

    struct BoolCase
    {
        const char* name;
        bool ok;
        bool value;
    };
    // Each failure logs one line because the last argument marks the field as required. An empty
    // or unreadable value is treated like a missing one.
    for (const BoolCase& c : {BoolCase{"T", true, true}, BoolCase{"t", true, true},
                              BoolCase{"one", true, true}, BoolCase{"F", true, false},
                              BoolCase{"f", true, false}, BoolCase{"zero", true, false},
                              BoolCase{"yes", false, false}, BoolCase{"empty", false, false},
                              BoolCase{"missing", false, false}})
    {
        bool value = !c.value;
        const bool before = value;
        g_Lines.clear();
        EXPECT_EQ(reader.ReadBool(value, c.name, true), c.ok) << c.name;
        EXPECT_EQ(value, c.ok ? c.value : before) << c.name;
        EXPECT_EQ(g_Lines.size(), c.ok ? 0u : 1u) << c.name;
    }

    struct IntCase
    {
        const char* name;
        bool ok;
        int value;
    };
    // ReadInt reads decimal digits up to the first other character: '12abc' gives 12, '010' gives
    // 10 and '0x10' stops at the x with 0. A number too large for 32 bits fails and leaves 555 in
    // place.
    for (const IntCase& c : {IntCase{"int", true, 12}, IntCase{"int10", true, 10},
                             IntCase{"inthex", true, 0}, IntCase{"intneg", true, -7},
                             IntCase{"intbig", false, 0}, IntCase{"nofloat", false, 0},
                             IntCase{"empty", false, 0}})
    {
        std::int32_t value = 555;
        EXPECT_EQ(reader.ReadInt(value, c.name, false), c.ok) << c.name;
        EXPECT_EQ(value, c.ok ? c.value : 555) << c.name;
    }

    float f = 0;
    EXPECT_TRUE(reader.ReadFloat(f, "float", true));
    EXPECT_EQ(f, 25.0f);
    f = 3;
    EXPECT_FALSE(reader.ReadFloat(f, "nofloat", false));
    EXPECT_EQ(f, 3.0f);

    float v2[2] = {};
    EXPECT_TRUE(reader.ReadVector2(v2, "v2", true));
    EXPECT_EQ(v2[0], 1.5f);
    EXPECT_EQ(v2[1], -2.0f);

    g_Lines.clear();
    D3DXVECTOR3 v3(7, 8, 9);
    // Two numbers are too few for three components, so nothing is stored, and the log calls the
    // field missing although the attribute is there.
    EXPECT_FALSE(reader.ReadVector3(v3, "v3two", true));
    EXPECT_EQ(v3, D3DXVECTOR3(7, 8, 9));
    ASSERT_EQ(g_Lines.size(), 1u);
    EXPECT_EQ(g_Lines[0].level, LOG_LEVEL_ERROR);
    EXPECT_NE(g_Lines[0].text.find("Missing field 'v3two'\n"), std::string::npos);
    // Surplus numbers are ignored.
    EXPECT_TRUE(reader.ReadVector3(v3, "v3four", true));
    EXPECT_EQ(v3, D3DXVECTOR3(1, 2, 3));

    float v4[4] = {};
    EXPECT_TRUE(reader.ReadVector4(v4, "v4", true));
    EXPECT_EQ(v4[3], 4.0f);
    D3DXQUATERNION q(0, 0, 0, 0);
    EXPECT_TRUE(reader.ReadQuaternion(q, "v4", true));
    EXPECT_EQ(q, D3DXQUATERNION(1, 2, 3, 4)); // not normalised

    std::int32_t pair[2] = {};
    // Unlike ReadInt, pairs obey base prefixes: 0x10 is hexadecimal 16 and 010 is octal 8.
    // Changing one reader to match the other would alter the meaning of existing values.
    EXPECT_TRUE(reader.ReadIntPair(pair, "pair", true));
    EXPECT_EQ(pair[0], 16);
    EXPECT_EQ(pair[1], 8);
    pair[0] = pair[1] = 5;
    EXPECT_FALSE(reader.ReadIntPair(pair, "pairbad", false));
    EXPECT_EQ(pair[0], 5);

    Gimbrel::TRect rect{};
    EXPECT_TRUE(reader.ReadRect(rect, "rect", true));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.bottom, -4);

    char buffer[30];
    // Filled so that a missing terminator would show; 29 characters and the terminator fit.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(reader.ReadString(buffer, sizeof buffer, "long", true));
    EXPECT_STREQ(buffer, "01234567890123456789012345678");
    std::string text = "old";
    // An empty attribute is present and replaces the old text; only a missing one fails.
    EXPECT_TRUE(reader.ReadText(text, "empty", true));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(reader.ReadText(text, "missing", false));

    // Optional fields fail silently; required ones report.
    g_Lines.clear();
    EXPECT_FALSE(reader.ReadString(buffer, sizeof buffer, "missing", false));
    EXPECT_TRUE(g_Lines.empty());
    EXPECT_FALSE(reader.ReadString(buffer, sizeof buffer, "missing", true));
    EXPECT_EQ(g_Lines.size(), 1u);
}

// Optional checked attributes: what reads is stored; a bad value is told
// with the element, the attribute and the value, and the default stays.
TEST_F(Xml, OptionalReadersReportBadValuesAndKeepTheDefault)
{
    TXmlReader reader;
    ASSERT_TRUE(Parse(reader, "<Model Radius=\"2.5\" Word=\"big\" Nan=\"nan\" Inf=\"inf\" Below=\"-1\" "
                              "Count=\"-3\" Whole=\"x\" Flag=\"-1\" On=\"1\"/>"));
    ASSERT_TRUE(reader.NextNode());
    struct Case
    {
        const char* name;
        bool read;
        float expected;
        const char* told;
    };
    // The minimum passed below is 0, which is why -1 is refused. A missing attribute is normal
    // here and logs nothing, so told stays null.
    const Case floats[] = {
        {"Radius", true, 2.5f, nullptr},
        {"Missing", false, 7.0f, nullptr},
        {"Word", false, 7.0f, "<Model> attribute 'Word' is 'big': not a number; keeping the default"},
        {"Nan", false, 7.0f, "<Model> attribute 'Nan' is 'nan': not a finite number; keeping the default"},
        {"Inf", false, 7.0f, "<Model> attribute 'Inf' is 'inf': not a finite number"},
        {"Below", false, 7.0f, "<Model> attribute 'Below' is '-1': below 0; keeping the default"},
    };
    for (const Case& c : floats)
    {
        SCOPED_TRACE(c.name);
        g_Lines.clear();
        float value = 7.0f;
        EXPECT_EQ(c.read, reader.ReadOptionalFloat(value, c.name, 0.0f));
        EXPECT_EQ(c.expected, value);
        ASSERT_EQ(c.told ? 1u : 0u, g_Lines.size());
        if (c.told)
        {
            EXPECT_EQ(LOG_LEVEL_WARNING, g_Lines[0].level);
            // Searches within the line because the file name and position come before this text.
            EXPECT_NE(std::string::npos, g_Lines[0].text.find(c.told)) << g_Lines[0].text;
        }
    }
    g_Lines.clear();
    std::int32_t count = 4;
    EXPECT_FALSE(reader.ReadOptionalInt(count, "Count", 0));
    EXPECT_FALSE(reader.ReadOptionalInt(count, "Whole", 0));
    EXPECT_EQ(4, count);
    bool flag = true;
    EXPECT_FALSE(reader.ReadOptionalBool(flag, "Flag"));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(reader.ReadOptionalBool(flag, "On"));
    // One line for each of the three bad values; the good "On" adds none.
    ASSERT_EQ(3u, g_Lines.size());
    EXPECT_NE(std::string::npos, g_Lines[0].text.find("'Count' is '-3': below 0"));
    EXPECT_NE(std::string::npos, g_Lines[1].text.find("'Whole' is 'x': not a whole number"));
    EXPECT_NE(std::string::npos, g_Lines[2].text.find("'Flag' is '-1': not a boolean"));
}

TEST_F(Xml, ErrorNamesLineAndColumn)
{
    TXmlReader reader;
    ASSERT_TRUE(Parse(reader, "<Root>\n"
                              "\n"
                              "    <Item Value=\"1\"/>\n"
                              "</Root>\n"));
    ASSERT_TRUE(reader.NextNode());
    ASSERT_TRUE(reader.NextNodeBelow(0));
    ASSERT_TRUE(reader.IsElementNamed("Item"));
    std::int32_t value = 0;
    g_Lines.clear();
    EXPECT_FALSE(reader.ReadInt(value, "Count", true));
    ASSERT_EQ(g_Lines.size(), 1u);
    // Position counts from 1: Item stands on the third line after four spaces. The name is empty
    // because none was set.
    EXPECT_EQ(g_Lines[0].text, "Xml file '' (Line 3, Column 5): Missing field 'Count'\n");

    g_Lines.clear();
    reader.ReportWarning("Odd value %i\n", 7);
    ASSERT_EQ(g_Lines.size(), 1u);
    EXPECT_EQ(g_Lines[0].level, LOG_LEVEL_WARNING);
    EXPECT_EQ(g_Lines[0].text, "Xml file '' (Line 3, Column 5): Odd value 7\n");
}

TEST_F(Xml, FileNameIsNeverAFormat)
{
    TXmlReader reader;
    ASSERT_TRUE(Parse(reader, "<Root/>"));
    // If the name were pasted into the format string, its %s and %n would fetch arguments that
    // were never passed.
    reader.SetFileName("levels/100%s%n%d.xml");
    reader.ReportError("Bad");
    reader.ReportWarning("Bad");
    ASSERT_EQ(g_Lines.size(), 2u);
    for (const LogLine& line : g_Lines)
        EXPECT_EQ(line.text, "Xml file 'levels/100%s%n%d.xml' (Line 1, Column 1): Bad");
}

TEST_F(Xml, ErrorLineIsCutTo255)
{
    TXmlReader reader;
    ASSERT_TRUE(Parse(reader, "<Root/>"));
    reader.ReportError("%s", std::string(400, 'a').c_str());
    ASSERT_EQ(g_Lines.size(), 1u);
    // The limit covers the whole line, so the file name and position take their share of it.
    EXPECT_EQ(g_Lines[0].text.size(), 255u);
}

TEST_F(Xml, ParseFailures)
{
    struct Case
    {
        const char* text;
        std::int32_t length;
        std::vector<std::string> messages;
    };
    // Empty, null or zero-length input fails without a log line. Broken markup reports a parse
    // error, and text that parses but holds only a comment reports the lack of a root.
    const Case cases[] = {
        {"", 0, {}},
        {nullptr, 10, {}},
        {"<Root/>", 0, {}},
        {"<Root><Open></Root>", 19,
         {"Xml file '' (Line 1, Column 1): Failed to parse file"}},
        {"<!-- nothing but a comment -->", 30,
         {"Xml file '' (Line 0, Column 0): No root element (or file in incorrect format)"}},
    };
    for (const Case& c : cases)
    {
        g_Lines.clear();
        TXmlReader reader;
        EXPECT_FALSE(reader.Parse(c.text, c.length)) << (c.text ? c.text : "null");
        // After a failed parse there is nothing to walk.
        EXPECT_FALSE(reader.NextNode());
        std::vector<std::string> messages;
        for (const LogLine& line : g_Lines)
            messages.push_back(line.text);
        EXPECT_EQ(messages, c.messages) << (c.text ? c.text : "null");
    }
}

TEST_F(Xml, BytesAfterTheTextNeverReachTheParser)
{
    // The parser steps over the byte after a two-byte lead: the bytes after
    // the terminator must not decide what parses.
    const char text[] = "<?xml><T>\xde\0</T>";
    TXmlReader reader;
    EXPECT_FALSE(reader.Parse(text, std::int32_t(sizeof text)));
    // Length 10 ends right after the two-byte lead; the closing tag behind it is in the array but
    // outside the given text, and must not rescue the parse.
    EXPECT_FALSE(reader.Parse(text, 10));
    const char whole[] = "<T>\xc3\xab</T>";
    // A length that includes the terminator is accepted, and a complete two-byte character parses.
    EXPECT_TRUE(reader.Parse(whole, std::int32_t(sizeof whole)));
}

namespace
{
// Each opening tag is 9 characters long, so on one line the tag at level n, counted from 0, starts
// at column 9 * n + 1. The expected error columns below rely on this; changing the tag breaks
// them.
std::string Nested(int depth, const char* inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<E a='1'>";
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += "</E>";
    return text;
}

// Makes ParseNamed callable from the test.
struct NamedReader : TXmlReader
{
    using TXmlReader::ParseNamed;
};
} // namespace

TEST_F(Xml, DeepNestingIsRefusedBeforeParsing)
{
    const std::string limit = std::to_string(Gimbrel::kXmlMaxDepth);
    const std::string refused = "Elements nested deeper than " + limit + " levels";
    struct Case
    {
        const char* name;
        std::string text;
        std::string error; // empty: parses
    };
    // The error points at the first tag past the limit. Column 2305 is 256 * 9 + 1, the same for
    // 20000 and 50000 levels because the count stops there. On the second line A already takes one
    // level and two spaces come first, hence (limit - 1) * 9 + 3.
    const Case cases[] = {
        {"at the limit", Nested(Gimbrel::kXmlMaxDepth), ""},
        {"one past the limit", Nested(Gimbrel::kXmlMaxDepth + 1),
         "Xml file 'levels/deep.rlvl' (Line 1, Column " + std::to_string(Gimbrel::kXmlMaxDepth * 9 + 1) + "): " +
             refused},
        {"second line", "<A>\n  " + Nested(Gimbrel::kXmlMaxDepth) + "</A>",
         "Xml file 'levels/deep.rlvl' (Line 2, Column " + std::to_string((Gimbrel::kXmlMaxDepth - 1) * 9 + 3) +
             "): " + refused},
        {"20000 levels", Nested(20000), "Xml file 'levels/deep.rlvl' (Line 1, Column 2305): " + refused},
        {"50000 levels", Nested(50000), "Xml file 'levels/deep.rlvl' (Line 1, Column 2305): " + refused},
        {"siblings do not add up", "<R>" + std::string(2000, 'x') + [] {
             std::string t;
             // Closed and self-closing siblings must bring the count back down. The slash in U's
             // value sits right before the quote and must not be taken for the end of a
             // self-closing tag.
             for (int i = 0; i < 1000; ++i)
                 t += "<S/><T></T><U v='/'>u</U>";
             return t;
         }() + "</R>",
         ""},
        {"markup in comments, CDATA, declarations and values", "<?xml version='1.0'?>" +
             Nested(Gimbrel::kXmlMaxDepth - 1, "<!-- <c><d><e> --><![CDATA[<f><g>]]><L x='a>b' y=\"c/>\"/>"),
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Lines.clear();
        NamedReader reader;
        const bool parsed = reader.ParseNamed(c.text.c_str(), std::int32_t(c.text.size()), "levels/deep.rlvl");
        EXPECT_EQ(parsed, c.error.empty());
        std::vector<std::string> messages;
        for (const LogLine& line : g_Lines)
            messages.push_back(line.text);
        EXPECT_EQ(messages, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    }
}

namespace
{

// Counts calls so a test can match allocations with frees. Both allocating methods go through
// Allocate, so either kind counts once.
class CountingAllocator : public Gimbrel::TAllocator
{
public:
    void* TryAllocate(uint32_t size, const char* tag, int32_t line) override { return Allocate(size, tag, line); }
    void* Allocate(uint32_t size, const char*, int32_t) override
    {
        ++allocations;
        // Deliberately misaligned, as a pile may hand out.
        unsigned char* block = static_cast<unsigned char*>(Gimbrel::HeapAllocate(size + 1));
        // One extra byte was requested, so the shifted block still holds the full size. Free has
        // to step back by the same byte to give the heap its own pointer.
        return block + 1;
    }
    void Free(void* block) override
    {
        ++frees;
        Gimbrel::HeapFree(static_cast<unsigned char*>(block) - 1);
    }
    int allocations = 0;
    int frees = 0;
};

} // namespace

TEST_F(Xml, DocumentComesFromTheAllocator)
{
    CountingAllocator allocator;
    {
        // The reader takes one block on construction and returns it on destruction, so the
        // allocator has to outlive it; the inner scope ends the reader before frees is checked.
        TXmlReader reader(&allocator);
        EXPECT_EQ(allocator.allocations, 1);
        ASSERT_TRUE(Parse(reader, "<Root A='1'/>"));
        ASSERT_TRUE(reader.NextNode());
        EXPECT_STREQ(reader.GetAttribute("A"), "1");
    }
    EXPECT_EQ(allocator.frees, 1);
}

namespace
{

// Exposes the address of the document, which the reader keeps to itself.
class DocumentProbe : public TXmlReader
{
public:
    using TXmlReader::TXmlReader;
    const unsigned char* DocumentStart() const { return reinterpret_cast<const unsigned char*>(m_pDocument); }
};

} // namespace

TEST_F(Xml, DocumentStaysInsideItsBlockWhereverThePileStands)
{
    // Pile blocks are packed, so the document's block may start anywhere.
    for (uint32_t offset = 0; offset < 16; ++offset)
    {
        SCOPED_TRACE(offset);
        Gimbrel::TFixedPileAllocator<4096> pile;
        // Taking offset bytes first shifts where the next block begins, so the loop tries 16
        // starting positions in a row.
        const unsigned char* base = static_cast<const unsigned char*>(pile.TryAllocate(offset));
        // Declared after the pile, so it is destroyed first, while its memory still exists.
        DocumentProbe reader(&pile);
        ASSERT_GE(reader.DocumentStart(), base + offset);
        // If the document is moved up to an aligned address, its block needs spare room for that;
        // otherwise its end would pass the used part of the pile at some offset.
        EXPECT_LE(reader.DocumentStart() + sizeof(TiXmlDocument), base + pile.GetUsed());
        ASSERT_TRUE(Parse(reader, "<Root A='1'/>"));
    }
}
