/*
 * Checks a semicolon-separated list of name patterns: how text is split into patterns, how a name
 * is matched against them and how the list is turned back into text. Each pattern object takes its
 * allocator from Heap() and is filled by Parse, and the tests then read it through Matches,
 * GetCount, GetPattern or ToString. The first two tests run tables of cases on a fresh object per
 * row, because Parse adds to what the object already holds. The last one follows a single object
 * through two parses, a round trip, small buffers and Clear.
 */
#include "Layout/RMStringPattern.h"

#include "Gimbrel/Allocator.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

Gimbrel::TAllocator* Heap() { return Gimbrel::GetAllocator(0); }

struct MatchCase
{
    const char* patterns;
    const char* name;
    bool matches;
};

TEST(RMStringPattern, MatchesByPrefixSuffixAndCase)
{
    const MatchCase cases[] = {
        {"race*", "race", true},
        {"race*", "Race", true},
        {"race*", "RACE2", true},
        {"race*", "race_long_name", true},
        {"race*", "arace", false},
        {"race*", "rac", false},
        {"*", "", true},
        {"*", "anything", true},
        {"ab*ba", "aba", false},      // prefix and suffix may not overlap
        {"ab*ba", "abba", true},
        {"ab*ba", "ABxyzBA", true},
        {"a*b*c", "axb*c", true},     // only the first star is a wildcard
        {"a*b*c", "axbyc", false},
        {"*end", "the END", true},
        {"*end", "ending", false},
        {"Arena", "arena", true},     // a plain name compares whole, ignoring case
        {"Arena", "arena2", false},
        {"puzzle*;arena*;race*", "arena_1", true},
        {"puzzle*;arena*;race*", "deathmatch", false},
        {" race", "race", false},     // nothing is trimmed
        {"", "", false},              // an empty list matches nothing
    };
    for (const MatchCase& c : cases)
    {
        RMStringPattern pattern(Heap());
        pattern.Parse(c.patterns);
        EXPECT_EQ(pattern.Matches(c.name), c.matches) << "'" << c.patterns << "' against '" << c.name << "'";
    }
}

struct ParseCase
{
    // Two rows point into the local strings across and forty, so those must stay alive until the
    // loop over the cases ends.
    const char* text;
    std::vector<std::string> patterns;
};

TEST(RMStringPattern, ParseSkipsEmptyPartsAndCutsLongOnes)
{
    const std::string forty(40, 'x');
    // 28 bytes, then a two-byte character across the cut: cut before it.
    const std::string across = std::string(28, 'x') + "\xC3\xAB" + "tail";
    const ParseCase cases[] = {
        {across.c_str(), {std::string(28, 'x')}},
        {"puzzle*;arena*;race*", {"puzzle*", "arena*", "race*"}},
        {";a;;b;", {"a", "b"}},
        {";;;", {}},
        {"", {}},
        {"single", {"single"}},
        {forty.c_str(), {std::string(29, 'x')}},
    };
    for (const ParseCase& c : cases)
    {
        RMStringPattern pattern(Heap());
        pattern.Parse(c.text);
        // A wrong count stops the test here, because the loop below runs to GetCount() and would
        // index past the expected list.
        ASSERT_EQ(pattern.GetCount(), static_cast<int>(c.patterns.size())) << c.text;
        for (int i = 0; i < pattern.GetCount(); ++i)
            EXPECT_EQ(pattern.GetPattern(i), c.patterns[i]) << c.text;
    }
}

TEST(RMStringPattern, ParseAppendsAndToStringRoundTrips)
{
    RMStringPattern pattern(Heap());
    char text[200];
    pattern.ToString(text, sizeof(text));
    EXPECT_STREQ(text, "");

    pattern.Parse("puzzle*;arena*");
    pattern.Parse("race*");
    ASSERT_EQ(pattern.GetCount(), 3);
    pattern.ToString(text, sizeof(text));
    EXPECT_STREQ(text, "puzzle*;arena*;race*");

    RMStringPattern reread(Heap());
    reread.Parse(text);
    pattern.ToString(text, sizeof(text));
    char again[200];
    reread.ToString(again, sizeof(again));
    EXPECT_STREQ(again, text);

    // Cut to the whole patterns that fit the buffer, always terminated, so
    // that the text reads back as written.
    const struct
    {
        int size;
        const char* text;
    } cuts[] = {{10, "puzzle*"}, {15, "puzzle*;arena*"}, {16, "puzzle*;arena*"}, {7, ""}, {1, ""}};
    // The terminator counts towards the size: "puzzle*;arena*" has 14 characters, so 15 bytes hold
    // it and 16 gain nothing. "puzzle*" needs 8 bytes, so a size of 7 gives an empty string rather
    // than a shortened pattern, which would match other names once read back.
    for (const auto& cut : cuts)
    {
        char small[20];
        pattern.ToString(small, cut.size);
        EXPECT_STREQ(small, cut.text) << cut.size;
        RMStringPattern cutBack(Heap());
        cutBack.Parse(small);
        char written[20];
        cutBack.ToString(written, cut.size);
        EXPECT_STREQ(written, small) << cut.size;
    }

    pattern.Clear();
    EXPECT_EQ(pattern.GetCount(), 0);
    EXPECT_FALSE(pattern.Matches("race"));
}

} // namespace
