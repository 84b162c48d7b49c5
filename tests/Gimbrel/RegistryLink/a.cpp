/*
 * Checks that classes are linked to their parents and found by name even if a child registers
 * before its parent. This holds the child of pair one and the parent of pair two, so either order
 * of initialising the two source files puts one child first.
 */
#include "Classes.h"

#include <gtest/gtest.h>

namespace LinkTest
{

// Initialisers within a source file run from top to bottom, so the number taken right after a
// registration records its place.
GIMBREL_REGISTER_CREATABLE(AChildOne, AParentOne)
int g_iChildOneOrder = NextRegistration();

GIMBREL_REGISTER_CLASS(AParentTwo, Gimbrel::TObject)
int g_iParentTwoOrder = NextRegistration();

} // namespace LinkTest

using namespace LinkTest;
using Gimbrel::TClassInfo;
using Gimbrel::TObject;

TEST(RegistryLink, ChildRegisteredBeforeParentInAnotherFileIsFound)
{
    // One of the two pairs really had its child registered first.
    EXPECT_TRUE(g_iChildOneOrder < g_iParentOneOrder || g_iChildTwoOrder < g_iParentTwoOrder);

    TClassInfo* root = TObject::StaticClassInfo();
    for (TClassInfo* parent : {AParentOne::StaticClassInfo(), AParentTwo::StaticClassInfo()})
    {
        EXPECT_EQ(parent->GetParent(), root);
        ASSERT_NE(parent->GetFirstChild(), nullptr) << parent->GetName();
        // No sibling follows, so each parent has exactly one child and nothing was linked twice.
        EXPECT_EQ(parent->GetFirstChild()->GetNextSibling(), nullptr);
    }
    // Lookup ignores case but stays within the subtree of the class it starts from.
    EXPECT_EQ(AParentOne::StaticClassInfo()->FindByName("achildone"), AChildOne::StaticClassInfo());
    EXPECT_EQ(AParentTwo::StaticClassInfo()->FindByName("ACHILDTWO"), AChildTwo::StaticClassInfo());
    EXPECT_EQ(AParentOne::StaticClassInfo()->FindByName("AChildTwo"), nullptr);
}

TEST(RegistryLink, CreatesByNameThroughFactory)
{
    TClassInfo* info = TObject::StaticClassInfo()->FindByName("aChildTwo");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->GetFactory(), nullptr);
    TObject* object = info->GetFactory()(Gimbrel::GetAllocator(7));
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf<AParentTwo>());
    EXPECT_FALSE(object->IsKindOf<AParentOne>());
    EXPECT_EQ(static_cast<AChildTwo*>(object)->m_iValue, 22);
    delete object;
}
