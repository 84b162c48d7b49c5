// A short list of name patterns with one '*' each, written as text with ';'
// between the patterns; letters are compared without regard to case.
#pragma once

#include "Gimbrel/Object.h"
#include "Layout/RMAlloc.h"

#include <vector>

struct RMPatternText
{
    char text[30];
};

class RMStringPattern : public Gimbrel::TObject
{
public:
    // Storage from the RM manager's allocator.
    GIMBREL_CLASS(RMStringPattern)

    RMStringPattern();
    explicit RMStringPattern(Gimbrel::TAllocator* allocator);
    RMStringPattern(const RMStringPattern& other);
    RMStringPattern& operator=(const RMStringPattern& other);
    ~RMStringPattern() override;

    // Appends the patterns of a ';'-separated text; empty parts are skipped
    // and each part is cut to 29 characters.
    void Parse(const char* text);
    // Whether the name matches any pattern; an empty list matches nothing.
    bool Matches(const char* name) const;
    // The patterns joined by ';', cut to fit the buffer and terminated.
    void ToString(char* buffer, int bufferSize) const;
    void Clear();

    int GetCount() const { return static_cast<int>(m_Patterns.size()); }
    const char* GetPattern(int index) const { return m_Patterns[index].text; }

    // Whether one pattern matches the name.
    static bool MatchesOne(const char* pattern, const char* name);

private:
    Gimbrel::TAllocator* m_pAllocator;
    std::vector<RMPatternText, RMStdAllocator<RMPatternText>> m_Patterns;
};
