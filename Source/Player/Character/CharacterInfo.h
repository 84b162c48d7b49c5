// A character record: the shown name, colour and look of a player. The file
// form, inventory and campaign progress come with the character files.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"

class ACharacterAction;

class ACharacterInfo : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACharacterInfo)
public:
    static constexpr int kNameSize = 30;

    enum : std::uint32_t
    {
        DIRTY_LOOK = 0x01, // name, colour, appearance
    };

    ACharacterInfo();
    ~ACharacterInfo() override;
    ACharacterInfo(const ACharacterInfo& other);
    // Copies everything but the dirty mask.
    ACharacterInfo& operator=(const ACharacterInfo& other);

    // Cut to kNameSize - 1 characters; null is the empty name.
    void SetName(const char* name);
    void SetColour(std::uint32_t colour);
    // Main look in the high 16 bits, wheel look in the low 16 bits.
    void SetAppearance(std::uint32_t appearance);

    const char* GetName() const { return m_Name; }
    std::uint32_t GetColour() const { return m_Colour; }
    std::uint32_t GetAppearance() const { return m_Appearance; }
    int GetMainLook() const { return int(m_Appearance >> 16); }
    int GetWheelLook() const { return int(m_Appearance & 0xFFFF); }
    std::uint32_t GetDirty() const { return m_Dirty; }

    // No item is held and no unit slot is owned until the inventory exists.
    bool HasHeldItem() const { return false; }
    int GetUnitCount() const { return 0; }

    // Dropping needs a held item; the exchanges need an owned unit slot.
    bool CanApplyAction(const ACharacterAction& action) const;
    bool ApplyAction(const ACharacterAction& action);

private:
    char m_Name[kNameSize] = {};
    std::uint32_t m_Dirty = 0;
    std::uint32_t m_Colour = 0;
    std::uint32_t m_Appearance = 0;
};
