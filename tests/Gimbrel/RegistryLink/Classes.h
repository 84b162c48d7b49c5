#pragma once

#include "Gimbrel/Object.h"

namespace LinkTest
{

// Registration sequence numbers, counted over both files.
int NextRegistration();

// Pair 1: parent in b.cpp, child in a.cpp. Pair 2: the other way round.
// Whichever file initialises first, one pair has its child registered first.
class AParentOne : public Gimbrel::TObject
{
    GIMBREL_CLASS(AParentOne)
};
class AChildOne : public AParentOne
{
    GIMBREL_CLASS(AChildOne)
public:
    int m_iValue = 11;
};
class AParentTwo : public Gimbrel::TObject
{
    GIMBREL_CLASS(AParentTwo)
};
class AChildTwo : public AParentTwo
{
    GIMBREL_CLASS(AChildTwo)
public:
    int m_iValue = 22;
};

extern int g_iParentOneOrder;
extern int g_iChildOneOrder;
extern int g_iParentTwoOrder;
extern int g_iChildTwoOrder;

} // namespace LinkTest
