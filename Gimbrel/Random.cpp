/*
 * Produces a repeatable stream of pseudo-random numbers from a 32-bit seed. Seed fills the slots
 * and GetBits advances them one step; the floating-point and integer methods all draw through
 * GetDouble, so every number costs exactly one step. Callers must therefore draw in the same order
 * to get the same results.
 */
#include "Gimbrel/Random.h"

#include <cmath>
#include <cstring>

namespace Gimbrel
{

namespace
{

// count must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined.
inline std::uint32_t RotateLeft(std::uint32_t value, int count)
{
    return (value << count) | (value >> (32 - count));
}

// Largest float below 1: what a double just below 1 would otherwise round up
// from.
const float FLOAT_BELOW_ONE = std::nextafter(1.0f, 0.0f);

} // namespace

TRandom::TRandom(std::uint32_t seed)
{
    m_NumberMode = NUMBER_MODE_LITTLE_ENDIAN;
    Seed(seed);
    // Seeding runs GetBits, which overwrites the output words, so 1.0 has to be stored again
    // before its layout can be inspected.
    SetOutputToOne();
    m_Output[2] = 0;

    // Where did the exponent of 1.0 land?
    if (m_Output[1] == 0x3FF00000u)
        m_NumberMode = NUMBER_MODE_LITTLE_ENDIAN;
    else if (m_Output[0] == 0x3FF00000u)
        m_NumberMode = NUMBER_MODE_BIG_ENDIAN;
    else
        m_NumberMode = NUMBER_MODE_NO_IEEE;
}

void TRandom::SetOutputToOne()
{
    const double one = 1.0;
    static_assert(sizeof(one) == 2 * sizeof(m_Output[0]));
    std::memcpy(m_Output, &one, sizeof(one));
}

void TRandom::Seed(std::uint32_t seed)
{
    std::uint32_t s = seed;
    for (int i = 0; i < SLOT_COUNT; ++i)
    {
        for (int j = 0; j < 2; ++j)
        {
            s = s * 2891336453u + 1u;
            m_Slots[i][j] = s;
        }
    }
    SetOutputToOne();
    m_FirstIndex = 0;
    m_SecondIndex = 10;
    // Taken before the steps below, so the copies hold the raw seeded words.
    std::memcpy(m_Copy, m_Slots, sizeof(m_Slots));
    std::memcpy(m_Copy + SLOT_COUNT, m_Slots, sizeof(m_Slots));
    for (int i = 0; i < 31; ++i)
        GetBits();
}

std::uint32_t TRandom::GetBits()
{
    // The indices start 10 apart and step down together, wrapping at 0, so their distance modulo
    // 17 stays constant. The results are stored crosswise, a in word 1 and b in word 0, which
    // mixes the two columns.
    const std::uint32_t a = RotateLeft(m_Slots[m_FirstIndex][0], 19) + m_Slots[m_SecondIndex][0];
    const std::uint32_t b = RotateLeft(m_Slots[m_FirstIndex][1], 27) + m_Slots[m_SecondIndex][1];
    m_Slots[m_FirstIndex][0] = b;
    m_Slots[m_FirstIndex][1] = a;
    if (--m_FirstIndex < 0)
        m_FirstIndex = SLOT_COUNT - 1;
    if (--m_SecondIndex < 0)
        m_SecondIndex = SLOT_COUNT - 1;
    m_Output[0] = b;
    m_Output[1] = a;
    return b;
}

double TRandom::GetDouble()
{
    const std::uint32_t b = GetBits();
    switch (m_NumberMode)
    {
    case NUMBER_MODE_LITTLE_ENDIAN:
    case NUMBER_MODE_BIG_ENDIAN:
    {
        // A fixed exponent and 20 bits of b give a double in [1, 2), and 1 is subtracted
        // afterwards. For b = 0x00080000 the high word is 0x3FF80000 and the result is just above
        // 0.5.
        const std::uint32_t high = (b & 0x000FFFFFu) | 0x3FF00000u;
        m_Output[m_NumberMode == NUMBER_MODE_LITTLE_ENDIAN ? 0 : 1] = b;
        m_Output[m_NumberMode == NUMBER_MODE_LITTLE_ENDIAN ? 1 : 0] = high;
        double value;
        std::memcpy(&value, m_Output, sizeof(value));
        return value - 1.0;
    }
    default:
        return b * (1.0 / 4294967296.0);
    }
}

float TRandom::GetFloat()
{
    const float value = static_cast<float>(GetDouble());
    return value < 1.0f ? value : FLOAT_BELOW_ONE;
}

float TRandom::GetSignedFloat()
{
    const float value = static_cast<float>(2.0 * GetDouble() - 1.0);
    return value < 1.0f ? value : FLOAT_BELOW_ONE;
}

int TRandom::GetInt(int min, int max)
{
    // Wide arithmetic: max - min may not fit an int.
    const double span = static_cast<double>(max) - static_cast<double>(min);
    // For 1 to 3 the span is 2: draws below 0.25 give 1, those below 0.75 give 2, and the rest
    // give 3.
    const std::int64_t offset = static_cast<std::int64_t>(GetDouble() * span + 0.5);
    return static_cast<int>(static_cast<std::int64_t>(min) + offset);
}

float TRandom::GetFloatInRange(float min, float max)
{
    // Rounding to float can step past an end, hence the clamp, which also accepts min greater than
    // max.
    const float value = static_cast<float>(min + GetDouble() * (static_cast<double>(max) - min));
    const float low = min < max ? min : max;
    const float high = min < max ? max : min;
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

} // namespace Gimbrel
