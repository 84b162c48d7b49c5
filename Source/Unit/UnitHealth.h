// Health components: six values of a controllable unit, 100 at the start.
// The server reads value 3 to hold a unit still and restores value 1 from
// value 4 when nobody watches.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"

class ABaseUnitHealthComponent : public Gimbrel::TObject
{
    GIMBREL_CLASS(ABaseUnitHealthComponent)
public:
    static constexpr int kValueCount = 6;
    static constexpr float kInitialValue = 100.0f;

    ABaseUnitHealthComponent();
    ~ABaseUnitHealthComponent() override = default;

    // Value 1 = value 4.
    void RestoreFirstValue() { m_Values[0] = m_Values[3]; }
    // Values are numbered 1 to 6.
    float GetValue(int n) const { return m_Values[n - 1]; }
    void SetValue(int n, float value) { m_Values[n - 1] = value; }
    // Value 3 at 0 holds the unit still.
    bool IsDown() const { return m_Values[2] == 0.0f; }

private:
    float m_Values[kValueCount];
};

class ACLUnitHealthComponent : public ABaseUnitHealthComponent
{
    GIMBREL_CLASS(ACLUnitHealthComponent)
};

class ASVUnitHealthComponent : public ABaseUnitHealthComponent
{
    GIMBREL_CLASS(ASVUnitHealthComponent)
public:
    std::int32_t m_Counter = 0;
    float m_Settings[3] = {2.0f, 5.0f, 0.5f};
    std::uint8_t m_Mask = 0x0f;
};
