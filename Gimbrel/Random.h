// RANROT-W pseudo-random generator: a lagged Fibonacci generator with bit
// rotation over 17 slots of two 32-bit words. The sequence for a seed is the
// same on every run and build (level generation relies on it).
#pragma once

#include <cstdint>

namespace Gimbrel
{

class TRandom
{
public:
    enum { SLOT_COUNT = 17 };

    // How a double in [0, 1) is assembled from the output words.
    enum ENumberMode
    {
        NUMBER_MODE_LITTLE_ENDIAN = 0,
        NUMBER_MODE_BIG_ENDIAN = 1,
        NUMBER_MODE_NO_IEEE = 2,
    };

    explicit TRandom(std::uint32_t seed);

    // Re-seeds; the number mode stays.
    void Seed(std::uint32_t seed);

    // One step; the new 32-bit word.
    std::uint32_t GetBits();

    // In [0, 1); only 32 random bits are used.
    double GetDouble();

    // In [0, 1), as float (never rounded up to 1).
    float GetFloat();

    // 2 x GetDouble - 1, in [-1, 1) (never rounded up to 1).
    float GetSignedFloat();

    // min + trunc(GetDouble x (max - min) + 0.5): from min to max inclusive
    // when max >= min, the two end values half as likely as the others.
    int GetInt(int min, int max);

    // min + GetDouble x (max - min), clamped to the range.
    float GetFloatInRange(float min, float max);

    int GetFirstIndex() const { return m_FirstIndex; }
    int GetSecondIndex() const { return m_SecondIndex; }
    int GetNumberMode() const { return m_NumberMode; }

private:
    void SetOutputToOne();

    std::int32_t m_FirstIndex;
    std::int32_t m_SecondIndex;
    std::uint32_t m_Output[3];              // last step's words; the first two double as a double
    std::uint32_t m_Slots[SLOT_COUNT][2];
    std::uint32_t m_Copy[SLOT_COUNT * 2][2]; // two copies of the slots after seeding (never read)
    std::int32_t m_NumberMode;
};

} // namespace Gimbrel
