/*
 * Checks the XML writer by round trip and by direct lookup. A document is built through element
 * handles that start at the writer's root, turned into text and parsed again with the reader. The
 * reader has to be moved with NextNode first, since its typed reads apply to the element it stands
 * on. The other tests question the handles themselves for attributes, children and siblings, and
 * put a null handle through the same calls.
 */
#include "Gimbrel/XmlWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "Gimbrel/Xml.h"
#include "Platform/Math/D3DXMath.h"

namespace
{

// What the writer writes, the reader reads back.
TEST(XmlWriter, WrittenAttributesReadBack)
{
    Gimbrel::TXmlWriter writer("Root");
    Gimbrel::TXmlElement level = writer.GetRoot().AddChild("Level");
    level.SetString("Name", "a \"quoted\" <name> & more");
    // A null string still produces the attribute: the reader finds Empty below with the value "".
    level.SetString("Empty", nullptr);
    level.SetInt("Count", -42);
    level.SetBool("On", true);
    level.SetBool("Off", false);
    level.SetVector3("Pos", D3DXVECTOR3(1.5f, -2.25f, 1000.0f));
    level.SetVector4("Quat", 0.0f, 0.5f, -0.5f, 1.0f);
    level.AddChild("First");
    level.AddChild("Second").SetInt("N", 2);

    std::string text;
    ASSERT_TRUE(writer.ToText(text));
    // rfind limited to position 0 can match only at the start, so a result of 0 means the text
    // begins with the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?>", 0), 0u) << text;

    Gimbrel::TXmlReader reader;
    // The length passed includes the terminating zero, hence size plus one.
    ASSERT_TRUE(reader.Parse(text.c_str(), int(text.size()) + 1));
    // The first step already lands on Root, so the declaration does not count as a node.
    ASSERT_TRUE(reader.NextNode());
    ASSERT_TRUE(reader.IsElementNamed("Root"));
    ASSERT_TRUE(reader.NextNode());
    ASSERT_TRUE(reader.IsElementNamed("Level"));
    std::string name;
    EXPECT_TRUE(reader.ReadText(name, "Name", true));
    EXPECT_EQ(name, "a \"quoted\" <name> & more");
    EXPECT_STREQ(reader.GetAttribute("Empty"), "");
    std::int32_t count = 0;
    EXPECT_TRUE(reader.ReadInt(count, "Count", true));
    EXPECT_EQ(count, -42);
    // Both start as the opposite of what is expected, so a read that leaves its target untouched
    // fails.
    bool on = false, off = true;
    EXPECT_TRUE(reader.ReadBool(on, "On", true));
    EXPECT_TRUE(reader.ReadBool(off, "Off", true));
    EXPECT_TRUE(on);
    EXPECT_FALSE(off);
    D3DXVECTOR3 pos;
    EXPECT_TRUE(reader.ReadVector3(pos, "Pos", true));
    EXPECT_EQ(pos, D3DXVECTOR3(1.5f, -2.25f, 1000.0f));
    float quat[4] = {};
    EXPECT_TRUE(reader.ReadVector4(quat, "Quat", true));
    EXPECT_EQ(quat[1], 0.5f);
    EXPECT_EQ(quat[3], 1.0f);

    // Children in the order they were added.
    ASSERT_TRUE(reader.NextNode());
    EXPECT_TRUE(reader.IsElementNamed("First"));
    ASSERT_TRUE(reader.NextNode());
    EXPECT_TRUE(reader.IsElementNamed("Second"));
    EXPECT_STREQ(reader.GetAttribute("N"), "2");
}

TEST(XmlWriter, ElementsAreFoundAndPrintedOnTheirOwn)
{
    Gimbrel::TXmlWriter writer("Space");
    Gimbrel::TXmlElement root = writer.GetRoot();
    root.SetInt("SpaceId", 7);
    root.AddChild("UserData").SetString("Type", "A");
    root.AddChild("Other");
    root.AddChild("UserData").SetString("Type", "B");

    EXPECT_STREQ(root.GetAttribute("SpaceId"), "7");
    EXPECT_EQ(root.GetAttribute("Missing"), nullptr);
    Gimbrel::TXmlElement first = root.FindChild("UserData");
    EXPECT_STREQ(first.GetAttribute("Type"), "A");
    EXPECT_STREQ(first.NextSibling("UserData").GetAttribute("Type"), "B");
    // Other lies between the two UserData elements and is skipped; after the last match the result
    // is a null handle.
    EXPECT_TRUE(first.NextSibling("UserData").NextSibling("UserData").IsNull());
    // Printed alone, an element starts with its own tag, without the XML declaration.
    EXPECT_EQ(root.ToText().rfind("<Space SpaceId=\"7\">", 0), 0u) << root.ToText();
}

// A null element (a failed AddChild) takes every call and writes nothing.
TEST(XmlWriter, NullElementIgnoresEveryCall)
{
    Gimbrel::TXmlElement none;
    EXPECT_TRUE(none.IsNull());
    Gimbrel::TXmlElement child = none.AddChild("Child");
    EXPECT_TRUE(child.IsNull());
    child.SetString("A", "b");
    child.SetInt("N", 1);
    child.SetBool("B", true);
    child.SetVector3("V", D3DXVECTOR3(0, 0, 0));
    child.SetVector4("Q", 0, 0, 0, 1);
    EXPECT_EQ(child.GetAttribute("A"), nullptr);
    EXPECT_TRUE(child.FindChild("X").IsNull());
    EXPECT_TRUE(child.NextSibling("X").IsNull());
    EXPECT_EQ(child.ToText(), "");
}

} // namespace
