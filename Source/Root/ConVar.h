// Console variables: named, typed settings that register themselves during
// static construction. The console manager finds them by name for
// "settings.xml", the command line and the options screen.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"

// A named console entry. The constructor pushes it at the front of
// g_pConsoleList; the name is not copied.
class AConBase : public Gimbrel::TObject
{
    GIMBREL_CLASS(AConBase)
public:
    explicit AConBase(const char* name);
    // Unlinks the entry from g_pConsoleList.
    ~AConBase() override;

    // Frees any memory the entry holds (base: nothing).
    virtual void ReleaseBuffers();
    // The text to save into a buffer of size characters (base: false).
    virtual bool GetValueText(char* buffer, int size);

    const char* GetName() const { return m_pName; }
    AConBase* GetNext() const { return m_pNext; }

    AConBase(const AConBase&) = delete;
    AConBase& operator=(const AConBase&) = delete;

protected:
    const char* m_pName;
    AConBase* m_pNext;
};

// Every console entry, newest first.
extern AConBase* g_pConsoleList;

class AConVar : public AConBase
{
    GIMBREL_CLASS(AConVar)
public:
    enum : std::uint32_t
    {
        FLAG_STRING = 0x1,   // string kind
        FLAG_INTEGER = 0x2,  // numeric kind
        FLAG_RESERVED = 0x4, // no variable carries it
        FLAG_NO_SAVE = 0x8,  // never written to "settings.xml"
        FLAG_RANGED = 0x10,  // values clamped to minimum..maximum
        FLAG_POWER_OF_TWO = 0x20, // options screen steps in powers of two
    };

    // Boolean: range 0..1.
    AConVar(const char* name, bool defaultValue, std::uint32_t flags = 0);
    // Integer without range.
    AConVar(const char* name, int defaultValue, std::uint32_t flags = 0);
    // Integer with range; the third argument is ignored.
    AConVar(const char* name, int defaultValue, int ignored, int minimum, int maximum,
            std::uint32_t flags = 0);
    // String.
    AConVar(const char* name, const char* defaultText, std::uint32_t flags = 0);
    ~AConVar() override;

    void ReleaseBuffers() override;
    bool GetValueText(char* buffer, int size) override;

    void SetBool(bool value);
    void SetInt(int value);
    void SetFloat(float value);
    // String kind: copies the text. Numeric kinds: the leading number of the
    // text (0 when there is none), then SetFloat.
    void SetFromString(const char* text);

    bool GetBool() const { return m_IntValue != 0; }
    int GetInt() const { return m_IntValue; }
    float GetFloat() const { return m_Value; }
    // The string kind's text; empty text when none is set.
    const char* GetString() const { return m_pText ? m_pText : ""; }

    std::uint32_t GetFlags() const { return m_Flags; }
    bool IsString() const { return (m_Flags & FLAG_STRING) != 0; }
    bool IsInteger() const { return (m_Flags & FLAG_INTEGER) != 0; }
    bool IsRanged() const { return (m_Flags & FLAG_RANGED) != 0; }
    float GetDefault() const { return m_Default; }
    float GetMinimum() const { return m_Minimum; }
    float GetMaximum() const { return m_Maximum; }
    int GetTextCapacity() const { return m_TextCapacity; }

private:
    std::uint32_t m_Flags;
    float m_Value;
    std::int32_t m_IntValue;
    char* m_pText;
    std::int32_t m_TextCapacity;
    float m_Default;
    float m_Minimum;
    float m_Maximum;
};

// Rounds to nearest with halves upward (floor of v + 0.5), saturated to the
// int range; NaN gives 0.
int RoundHalfUp(float value);
