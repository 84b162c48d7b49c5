/*
 * Exercises RMUserData, an ordered table of named text values, through its setters, typed getters,
 * copying, and XML in both directions. The typed getters parse the stored text on demand, so a
 * value set as a string can be read back as a bool, number or vector. Each test hands the table a
 * CountingAllocator declared before it, so the allocator outlives the table, and one test ends by
 * checking that nothing stays allocated. LogCapture is brought in where the missing-field line
 * matters.
 */
#include "Layout/RMUserData.h"

#include "Gimbrel/Xml.h"
#include "Gimbrel/XmlWriter.h"
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using LayoutTest::CountingAllocator;
using LayoutTest::LogCapture;

TEST(RMUserData, BoolIsFalseOnlyForLeading0Ff)
{
    // The first character decides: '0', 'f' or 'F' gives false and anything else true, so "0.5" is
    // false while "no" and the empty string are true.
    struct Case
    {
        const char* value;
        bool expected;
    } const cases[] = {
        {"0", false}, {"false", false}, {"False", false}, {"f", false}, {"F", false}, {"0.5", false},
        {"1", true},  {"true", true},   {"yes", true},    {"no", true}, {"", true},  {"T", true},
    };
    CountingAllocator allocator;
    RMUserData data(&allocator);
    for (const Case& c : cases)
    {
        data.SetString("Flag", c.value);
        // Starts at the opposite of the expected answer, so a getter that returned true without
        // writing the value would be caught.
        bool value = !c.expected;
        EXPECT_TRUE(data.GetBool(&value, "Flag", false)) << "'" << c.value << "'";
        EXPECT_EQ(value, c.expected) << "'" << c.value << "'";
    }
}

TEST(RMUserData, NumbersAndVectors)
{
    CountingAllocator allocator;
    RMUserData data(&allocator);
    // Text after the number is ignored: "12abc" reads as 12 and "2.5xyz" as 2.5.
    data.SetString("A", "12abc");
    data.SetString("B", "abc");
    data.SetString("F", "2.5xyz");
    data.SetString("V2", "1 2");
    data.SetString("V4", "1 2 3 4");

    int i = -1;
    EXPECT_TRUE(data.GetInt(&i, "A", false));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(data.GetInt(&i, "B", false)); // no digits: 0, still found
    EXPECT_EQ(i, 0);
    float f = 0.0f;
    EXPECT_TRUE(data.GetFloat(&f, "F", false));
    EXPECT_EQ(f, 2.5f);

    LogCapture log;
    D3DXVECTOR3 v(7.0f, 8.0f, 9.0f);
    // Two numbers are too few for a vector. The read fails, logs the same line as an absent field
    // and leaves the starting values 7 and 9 in place.
    EXPECT_FALSE(data.GetVector(&v, "V2", true));
    EXPECT_EQ(v.x, 7.0f);
    EXPECT_EQ(v.z, 9.0f);
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Missing field 'V2' in userdata\n"), 1);
    // A fourth number does no harm: the first three are taken.
    EXPECT_TRUE(data.GetVector(&v, "V4", true));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 3.0f);

    // Missing: untouched, logged only when asked.
    log.Clear();
    i = 42;
    EXPECT_FALSE(data.GetInt(&i, "None", false));
    EXPECT_TRUE(log.GetLines().empty());
    EXPECT_FALSE(data.GetInt(&i, "None", true));
    EXPECT_EQ(i, 42);
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "Missing field 'None' in userdata\n"), 1);
}

TEST(RMUserData, SettersKeepOrderAndNamesAreCaseSensitive)
{
    // The allocator lives outside the inner scope, so the tables are destroyed before the live
    // count is read at the end.
    CountingAllocator allocator;
    {
        RMUserData data(&allocator);
        data.SetString("Model", "a");
        data.SetString("model", "b");
        data.SetInt("Count", 7);
        data.SetFloat("Half", 0.5f);
        // Setting "Model" again replaces its value in place: it stays at index 0 and the count
        // stays 4, "model" being an entry of its own.
        data.SetString("Model", "c");
        ASSERT_EQ(data.GetEntryCount(), 4);
        EXPECT_STREQ(data.GetEntryName(0), "Model");
        EXPECT_STREQ(data.GetEntryValue(0), "c");
        EXPECT_STREQ(data.GetString("model"), "b");
        EXPECT_STREQ(data.GetString("Count"), "7");
        EXPECT_STREQ(data.GetString("Half"), "0.500000");
        EXPECT_EQ(data.GetString("MODEL"), nullptr);
        EXPECT_STREQ(data.GetStringOrEmpty("MODEL"), "");

        RMUserData other(&allocator);
        other.SetString("B", "9");
        other.SetString("C", "3");
        RMUserData from(&allocator);
        from.SetString("A", "1");
        from.SetString("B", "2");
        other.CopyFrom(from);
        ASSERT_EQ(other.GetEntryCount(), 3);
        // CopyFrom merges: "B" keeps slot 0 but takes the value 2, "C" is left alone, and "A" is
        // appended.
        const char* expected[][2] = {{"B", "2"}, {"C", "3"}, {"A", "1"}};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_STREQ(other.GetEntryName(i), expected[i][0]);
            EXPECT_STREQ(other.GetEntryValue(i), expected[i][1]);
        }
        other.Clear();
        EXPECT_EQ(other.GetEntryCount(), 0);
    }
    EXPECT_EQ(allocator.GetLiveCount(), 0);
}

TEST(RMUserData, ReadsTypeBeforeNameAndWritesType)
{
    // The entry name comes from Type, or from Name when there is no Type. The last two elements
    // lack a value or a name and add no entry.
    const char* text = "<Root>"
                       "<UserData Type=\"T\" Name=\"N\" Value=\"1\"/>"
                       "<UserData Name=\"OnlyName\" Value=\"2\"/>"
                       "<UserData Type=\"NoValue\"/>"
                       "<UserData Value=\"NoName\"/>"
                       "</Root>";
    Gimbrel::TXmlReader reader;
    ASSERT_TRUE(reader.Parse(text, static_cast<std::int32_t>(std::strlen(text))));
    CountingAllocator allocator;
    RMUserData data(&allocator);
    while (reader.NextNode())
    {
        if (reader.IsElementNamed("UserData"))
        {
            // Incomplete elements also return true, so the entry count below is what shows they
            // were skipped.
            EXPECT_TRUE(data.ReadXml(&reader));
        }
    }
    ASSERT_EQ(data.GetEntryCount(), 2);
    EXPECT_STREQ(data.GetString("T"), "1");
    EXPECT_STREQ(data.GetString("OnlyName"), "2");

    Gimbrel::TXmlWriter writer("Space");
    EXPECT_TRUE(data.WriteXml(writer.GetRoot()));
    Gimbrel::TXmlElement child = writer.GetRoot().FindChild("UserData");
    ASSERT_FALSE(child.IsNull());
    EXPECT_STREQ(child.GetAttribute("Type"), "T");
    EXPECT_STREQ(child.GetAttribute("Value"), "1");
    child = child.NextSibling("UserData");
    ASSERT_FALSE(child.IsNull());
    // Names are written under Type even when they were read from Name.
    EXPECT_STREQ(child.GetAttribute("Type"), "OnlyName");
    EXPECT_TRUE(child.NextSibling("UserData").IsNull());
}

} // namespace
