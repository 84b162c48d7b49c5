/*
 * Registers the other half of each pair and hands out the shared sequence numbers.
 */
#include "Classes.h"

namespace LinkTest
{

int NextRegistration()
{
    // Set to zero before any start-up code runs, so calls from the other source file count
    // correctly.
    static int s_iCount = 0;
    return ++s_iCount;
}

GIMBREL_REGISTER_CLASS(AParentOne, Gimbrel::TObject)
int g_iParentOneOrder = NextRegistration();

GIMBREL_REGISTER_CREATABLE(AChildTwo, AParentTwo)
int g_iChildTwoOrder = NextRegistration();

} // namespace LinkTest
