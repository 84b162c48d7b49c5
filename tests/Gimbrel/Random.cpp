/*
 * Pins the output of the random generator: raw words against golden tables, then the doubles,
 * integers and floats made from them. Several tests run two generators with the same seed side by
 * side, one giving the plain words or doubles and the other the derived values. That works because
 * a derived value uses up exactly one word, so the two must be called in equal numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Gimbrel/Random.h"

using Gimbrel::TRandom;

namespace
{

// Worked out by hand from the generator's steps and checked with
// tools/ranrot_golden.py.
const std::uint32_t WORDS_SEED_1[8] = {0x3104B06Bu, 0xA12CC5CAu, 0x976403F2u, 0xE8CCFE7Fu,
                                       0xBA7503D4u, 0x78F40D0Bu, 0x44914CF4u, 0xA40C7D71u};
const std::uint32_t WORDS_SEED_12345[6] = {0x6B4B519Du, 0x50F8C8C0u, 0xC0697A2Fu,
                                           0xC5E789ADu, 0xEA4533BEu, 0x711E64EBu};
const std::uint32_t WORDS_SEED_0[4] = {0x60217BDFu, 0xED8E05C2u, 0xD8A9DF79u, 0x559FE441u};
// Derived from WORDS_SEED_1: the third word gives the double 0.25096, times 99 is 24.85, and the
// expected 25 shows that the result is rounded to the nearest integer, not cut.
const int INTS_0_99_SEED_1[8] = {29, 79, 25, 80, 31, 25, 8, 77};

// Builds a 52-bit fraction with the word's low 20 bits on top and the whole word below them,
// divided by 2^52. The largest numerator is 2^52 - 1, so the result stays below 1.
double ExpectedDouble(std::uint32_t b)
{
    return (static_cast<double>(b & 0xFFFFFu) * 4294967296.0 + b) / 4503599627370496.0;
}

} // namespace

TEST(Random, GoldenWords)
{
    TRandom one(1);
    for (std::uint32_t word : WORDS_SEED_1)
        EXPECT_EQ(one.GetBits(), word);
    TRandom other(12345);
    for (std::uint32_t word : WORDS_SEED_12345)
        EXPECT_EQ(other.GetBits(), word);
    TRandom zero(0);
    for (std::uint32_t word : WORDS_SEED_0)
        EXPECT_EQ(zero.GetBits(), word);
}

TEST(Random, SeedingResetsTheSequenceAndIndices)
{
    for (std::uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(seed);
        TRandom random(seed);
        EXPECT_EQ(random.GetFirstIndex(), 3);
        EXPECT_EQ(random.GetSecondIndex(), 13);
        EXPECT_EQ(random.GetNumberMode(), TRandom::NUMBER_MODE_LITTLE_ENDIAN);
        // Moves the state and both indices away from their start, so that Seed has something to
        // reset.
        for (int i = 0; i < 100; ++i)
            random.GetBits();
        random.Seed(1);
        EXPECT_EQ(random.GetFirstIndex(), 3);
        EXPECT_EQ(random.GetSecondIndex(), 13);
        for (std::uint32_t word : WORDS_SEED_1)
            EXPECT_EQ(random.GetBits(), word);
    }
}

TEST(Random, DoublesRepeatTheLowBitsOfTheWord)
{
    TRandom words(1);
    TRandom doubles(1);
    for (int i = 0; i < 1000; ++i)
    {
        const double value = doubles.GetDouble();
        EXPECT_EQ(value, ExpectedDouble(words.GetBits()));
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
    TRandom first(1);
    EXPECT_DOUBLE_EQ(first.GetDouble(), 0.29307097575931595);
}

TEST(Random, GoldenIntegers)
{
    TRandom random(1);
    for (int expected : INTS_0_99_SEED_1)
        EXPECT_EQ(random.GetInt(0, 99), expected);
}

TEST(Random, GetIntEndValues)
{
    TRandom fixed(7);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(fixed.GetInt(5, 5), 5);

    // GetInt(0, 1) is 1 exactly from a double of 0.5 on.
    TRandom doubles(99);
    TRandom ints(99);
    // Each call draws once from its own generator, so both see the same double.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ints.GetInt(0, 1), doubles.GetDouble() >= 0.5 ? 1 : 0);

    // The ends are reached and are half as likely as the values between.
    TRandom random(3);
    // Rounding d * 3 gives 0 below 1/6, 1 up to 1/2, 2 up to 5/6 and 3 above, hence expected
    // shares of 1, 2, 2 and 1 sixths.
    int counts[4] = {};
    const int draws = 400000;
    for (int i = 0; i < draws; ++i)
    {
        const int value = random.GetInt(0, 3);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 3);
        ++counts[value];
    }
    const double sixth = draws / 6.0;
    EXPECT_NEAR(counts[0], sixth, sixth * 0.05);
    EXPECT_NEAR(counts[3], sixth, sixth * 0.05);
    EXPECT_NEAR(counts[1], 2 * sixth, sixth * 0.05);
    EXPECT_NEAR(counts[2], 2 * sixth, sixth * 0.05);

    // The whole int range: the span does not overflow, values fall on both sides.
    TRandom wide(5);
    bool sawNegative = false, sawPositive = false;
    for (int i = 0; i < 1000; ++i)
    {
        // The lowest int is written as a difference because 2147483648 is no int literal. The span
        // of 2^32 - 1 does not fit in an int either.
        const int value = wide.GetInt(-2147483647 - 1, 2147483647);
        sawNegative = sawNegative || value < 0;
        sawPositive = sawPositive || value > 0;
    }
    EXPECT_TRUE(sawNegative);
    EXPECT_TRUE(sawPositive);
    TRandom negative(5);
    for (int i = 0; i < 1000; ++i)
    {
        const int value = negative.GetInt(-10, -5);
        ASSERT_GE(value, -10);
        ASSERT_LE(value, -5);
    }
}

TEST(Random, FloatRanges)
{
    TRandom random(11);
    for (int i = 0; i < 100000; ++i)
    {
        const float unit = random.GetFloat();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LT(unit, 1.0f);
        const float signedValue = random.GetSignedFloat();
        ASSERT_GE(signedValue, -1.0f);
        ASSERT_LT(signedValue, 1.0f);
        const float ranged = random.GetFloatInRange(-3.0f, 7.5f);
        ASSERT_GE(ranged, -3.0f);
        ASSERT_LE(ranged, 7.5f);
    }
    EXPECT_EQ(random.GetFloatInRange(2.0f, 2.0f), 2.0f);

    TRandom a(21), b(21);
    // The expected value is computed in double and narrowed once at the end; narrowing earlier
    // could change the last bit and fail the exact comparison.
    EXPECT_EQ(a.GetFloatInRange(1.0f, 3.0f), static_cast<float>(1.0 + b.GetDouble() * 2.0));
    EXPECT_EQ(a.GetSignedFloat(), static_cast<float>(2.0 * b.GetDouble() - 1.0));
}
