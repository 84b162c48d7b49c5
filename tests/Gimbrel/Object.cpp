/*
 * Tests the class records that describe each class and link to their parent, children and
 * siblings. The first tests build private trees with TTree and check sibling order, kinship, name
 * lookup and walking. The later ones use classes registered through the macros, which hang below
 * TObject in a tree shared by the process, and follow the path from a name to a record, to its
 * factory, to an object. They also check who supplies the memory, how objects end, and how a
 * singleton slot follows its object.
 */
#include "Gimbrel/Object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Gimbrel::TAllocator;
using Gimbrel::TClassInfo;
using Gimbrel::TObject;

namespace
{

// Records of a test tree outside the class tree of the program.
struct TTree
{
    // Records point at one another, so their addresses must not change. The unique_ptr keeps each
    // one in place while the vector grows.
    std::vector<std::unique_ptr<TClassInfo>> records;

    // Adds a record and registers it under parent; a null parent makes it a root. Calls in a row
    // therefore fix the registration order that the sibling tests depend on.
    TClassInfo* Add(const char* name, TClassInfo* parent, int32_t priority = 0)
    {
        records.push_back(std::make_unique<TClassInfo>());
        return records.back()->Register(name, parent, nullptr, 1, priority, 0, nullptr, nullptr);
    }
};

// Joins the names of the direct children in sibling order, for example "B A"; grandchildren are
// left out.
std::string Children(const TClassInfo* parent)
{
    std::string names;
    for (const TClassInfo* c = parent->GetFirstChild(); c; c = c->GetNextSibling())
        names += std::string(names.empty() ? "" : " ") + c->GetName();
    return names;
}

} // namespace

TEST(ClassRegistry, SiblingsOrderedByPriorityLatestFirstAmongEquals)
{
    struct Case
    {
        std::vector<std::pair<const char*, int32_t>> registrations;
        const char* expected;
    };
    // Third row: Y goes before X at equal priority, Z leads with 7, and W, registered last, goes
    // before the other fives but stays behind Z. The result is "Z W Y X".
    const Case cases[] = {
        {{{"A", 0}, {"B", 0}}, "B A"},
        {{{"P0", 0}, {"P10", 10}, {"M1", -1}}, "P10 P0 M1"},
        {{{"X", 5}, {"Y", 5}, {"Z", 7}, {"W", 5}}, "Z W Y X"},
        {{{"L", -3}, {"H", 3}, {"M", 0}, {"M2", 0}}, "H M2 M L"},
    };
    for (const Case& c : cases)
    {
        TTree tree;
        TClassInfo* root = tree.Add("Root", nullptr);
        for (const auto& [name, priority] : c.registrations)
            tree.Add(name, root, priority);
        EXPECT_EQ(Children(root), c.expected);
    }
}

TEST(ClassRegistry, ChildRegisteredBeforeParentStaysAttached)
{
    TTree tree;
    TClassInfo* root = tree.Add("Root", nullptr);
    tree.records.push_back(std::make_unique<TClassInfo>());
    // The child is hung on a record that exists but has no name or parent yet. Register must then
    // keep the children already attached instead of resetting them.
    TClassInfo* parent = tree.records.back().get(); // not yet registered
    TClassInfo* child = tree.Add("Child", parent);
    tree.Add("Other", root);
    parent->Register("Parent", root, nullptr, 1, 0, 0, nullptr, nullptr);

    EXPECT_EQ(Children(parent), "Child");
    EXPECT_EQ(child->GetParent(), parent);
    // Parent was registered after Other at the same priority, so it comes first.
    EXPECT_EQ(Children(root), "Parent Other");
    EXPECT_EQ(root->FindByName("child"), child);
}

TEST(ClassRegistry, IsKindOf)
{
    TTree tree;
    TClassInfo* root = tree.Add("Root", nullptr);
    TClassInfo* base = tree.Add("Base", root);
    TClassInfo* derived = tree.Add("Derived", base);
    TClassInfo* leaf = tree.Add("Leaf", derived);
    TClassInfo* sibling = tree.Add("Sibling", root);

    EXPECT_TRUE(leaf->IsKindOf(leaf)); // base without children: only itself
    EXPECT_FALSE(derived->IsKindOf(leaf));
    EXPECT_FALSE(sibling->IsKindOf(leaf));
    EXPECT_TRUE(base->IsKindOf(base));
    EXPECT_TRUE(derived->IsKindOf(base));
    EXPECT_TRUE(leaf->IsKindOf(base));
    EXPECT_FALSE(sibling->IsKindOf(base));
    // The relation goes one way: a class is a kind of its ancestors, but an ancestor is not a kind
    // of its descendants.
    EXPECT_FALSE(root->IsKindOf(base));
    EXPECT_TRUE(sibling->IsKindOf(root));
}

TEST(ClassRegistry, FindByNameIgnoresCaseWithinSubtreePreOrder)
{
    TTree tree;
    TClassInfo* root = tree.Add("Root", nullptr);
    TClassInfo* shapes = tree.Add("Shapes", root, 1);
    TClassInfo* box = tree.Add("TBoxShape", shapes);
    TClassInfo* nested = tree.Add("Twin", box);
    TClassInfo* later = tree.Add("Twin", shapes, -1); // after box in sibling order
    TClassInfo* sounds = tree.Add("Sounds", root);
    TClassInfo* beep = tree.Add("ABeep", sounds);

    EXPECT_EQ(root->FindByName("tboxshape"), box);
    EXPECT_EQ(root->FindByName("TBOXSHAPE"), box);
    EXPECT_EQ(root->FindByName("root"), root);
    EXPECT_EQ(shapes->FindByName("Shapes"), shapes);
    EXPECT_EQ(shapes->FindByName("abeep"), nullptr); // exists outside the subtree
    EXPECT_EQ(sounds->FindByName("abeep"), beep);
    // The order is Root, Shapes, TBoxShape, then the Twin below it. The Twin directly under Shapes
    // has priority -1 and is reached only after the whole TBoxShape branch.
    EXPECT_EQ(root->FindByName("twin"), nested); // depth first beats a later sibling
    EXPECT_EQ(later->FindByName("twin"), later);
    // One letter too few or too many finds nothing: whole names are compared, not beginnings.
    EXPECT_EQ(root->FindByName("TBoxShap"), nullptr);
    EXPECT_EQ(root->FindByName("TBoxShapes"), nullptr);
    EXPECT_EQ(root->FindByName(""), nullptr);
}

TEST(ClassRegistry, WalkVisitsPreOrderAndStopsOnFalse)
{
    TTree tree;
    TClassInfo* root = tree.Add("Root", nullptr);
    // Priorities 2, 1, 0 give the order A, B, C; with equal ones the latest would come first and
    // the walk would see C, B, A.
    TClassInfo* a = tree.Add("A", root, 2);
    tree.Add("A1", a);
    tree.Add("B", root, 1);
    tree.Add("C", root, 0);

    struct Visit
    {
        std::string seen;
        std::string stopAt;
    };
    // The lambda captures nothing, and its state comes in through the user pointer. The name is
    // noted before the test, so the record that stops the walk is still part of seen.
    auto visitor = [](TClassInfo* info, void* user) {
        Visit* v = static_cast<Visit*>(user);
        v->seen += std::string(v->seen.empty() ? "" : " ") + info->GetName();
        return v->stopAt != info->GetName();
    };

    Visit all;
    EXPECT_TRUE(root->Walk(visitor, &all));
    EXPECT_EQ(all.seen, "Root A A1 B C");

    Visit first{"", "A"}; // false at the first child: its children and later siblings skipped
    EXPECT_FALSE(root->Walk(visitor, &first));
    EXPECT_EQ(first.seen, "Root A");

    Visit deep{"", "A1"}; // false deep down ends every enclosing level
    EXPECT_FALSE(root->Walk(visitor, &deep));
    EXPECT_EQ(deep.seen, "Root A A1");

    Visit self{"", "Root"};
    EXPECT_FALSE(root->Walk(visitor, &self));
    EXPECT_EQ(self.seen, "Root");
}

// Classes registered with the macros.
namespace Shapes
{

// Registered without a factory: it has a place in the tree, but its record cannot create objects.
class AShape : public TObject
{
    GIMBREL_CLASS(AShape)
};

class ABox : public AShape
{
    GIMBREL_CLASS(ABox)
public:
    ABox() { ++s_iConstructed; }
    ~ABox() override { ++s_iDestroyed; }
    // Both counters run on through all tests in the process, so tests compare them with a value
    // read beforehand.
    static inline int s_iConstructed = 0;
    static inline int s_iDestroyed = 0;
    // The initial values let a test see that the constructor really ran in the memory the factory
    // obtained.
    double m_Size[4] = {1, 2, 3, 4};
};

class ABoxManager : public TObject
{
    GIMBREL_CLASS(ABoxManager)
public:
    ABoxManager();
    ~ABoxManager() override;
};

// The singleton slot: the constructor fills it and the destructor empties it. The record knows its
// address, which lets HasSingletonInstance answer without knowing the class. Only one manager
// should live at a time, since a second would take over the slot and the end of either would clear
// it.
ABoxManager* g_pBoxManager = nullptr;
ABoxManager::ABoxManager() { g_pBoxManager = this; }
ABoxManager::~ABoxManager() { g_pBoxManager = nullptr; }

int g_iSetupCalls = 0;
void SetupBoxManager() { ++g_iSetupCalls; }

// The plain form leaves the factory null, the creatable form supplies one, and the EX form spells
// out everything. In the last one, 2 is the version and -7 the priority.
GIMBREL_REGISTER_CLASS(AShape, TObject)
GIMBREL_REGISTER_CREATABLE(ABox, AShape)
GIMBREL_REGISTER_CLASS_EX(ABoxManager, TObject, GIMBREL_FACTORY(ABoxManager), 2, -7,
                          &g_pBoxManager, SetupBoxManager)

} // namespace Shapes

namespace
{

class TCountingAllocator : public TAllocator
{
public:
    // Passes the request on, so both ways of asking are counted alike and both obey m_bFail.
    void* TryAllocate(uint32_t size, const char* tag, int32_t line) override
    {
        return Allocate(size, tag, line);
    }
    void* Allocate(uint32_t size, const char* tag, int32_t line) override
    {
        ++m_iAllocations;
        m_uLastSize = size;
        m_pLastTag = tag;
        m_iLastLine = line;
        return m_bFail ? nullptr : m_Pile.Allocate(size);
    }
    // Only counts the call; nothing goes back to the pile.
    void Free(void*) override { ++m_iFrees; }

    // The memory is part of the allocator, so objects created from it must not outlive the
    // allocator.
    Gimbrel::TFixedPileAllocator<4096> m_Pile;
    bool m_bFail = false;
    int m_iAllocations = 0;
    int m_iFrees = 0;
    uint32_t m_uLastSize = 0;
    const char* m_pLastTag = "unset";
    int32_t m_iLastLine = 0;
};

} // namespace

TEST(ClassRegistry, MacroRecordsCarryTheirFields)
{
    using namespace Shapes;
    TClassInfo* root = TObject::StaticClassInfo();
    EXPECT_STREQ(root->GetName(), "TObject");
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_NE(root->GetFactory(), nullptr);

    TClassInfo* box = ABox::StaticClassInfo();
    EXPECT_STREQ(box->GetName(), "ABox");
    EXPECT_EQ(box->GetParent(), AShape::StaticClassInfo());
    EXPECT_EQ(box->GetInstanceSize(), sizeof(ABox));
    EXPECT_EQ(box->GetVersion(), 1);
    EXPECT_EQ(box->GetPriority(), 0);
    EXPECT_EQ(box->GetSingletonSlot(), nullptr);
    EXPECT_EQ(AShape::StaticClassInfo()->GetFactory(), nullptr);

    TClassInfo* manager = ABoxManager::StaticClassInfo();
    EXPECT_EQ(manager->GetVersion(), 2);
    EXPECT_EQ(manager->GetPriority(), -7);
    EXPECT_EQ(manager->GetSingletonSlot(), &g_pBoxManager);
    ASSERT_NE(manager->GetSetup(), nullptr);
    // The test calls the setup function itself. The count of 1 shows that registering the class
    // had not already run it.
    manager->GetSetup()();
    EXPECT_EQ(g_iSetupCalls, 1);

    EXPECT_EQ(root->FindByName("abox"), box);
    EXPECT_EQ(AShape::StaticClassInfo()->FindByName("ABOXMANAGER"), nullptr);
}

TEST(ClassRegistry, FactoryCreatesThroughAllocator)
{
    using namespace Shapes;
    TCountingAllocator allocator;
    // Looks the class up from the root with odd capitals, then creates through the record, so the
    // caller needs no mention of the type.
    TClassInfo* info = TObject::StaticClassInfo()->FindByName("aBoX");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->GetFactory(), nullptr);

    TObject* object = info->GetFactory()(&allocator);
    ASSERT_NE(object, nullptr);
    // One request covers the whole object at the size of ABox, not of its base. The factory gives
    // no source position: the tag is null and the line is -1.
    EXPECT_EQ(allocator.m_iAllocations, 1);
    EXPECT_EQ(allocator.m_uLastSize, sizeof(ABox));
    EXPECT_EQ(allocator.m_pLastTag, nullptr);
    EXPECT_EQ(allocator.m_iLastLine, -1);
    // The pointer is a TObject*, yet the record is that of ABox, because the object itself reports
    // its class.
    EXPECT_EQ(object->GetClassInfo(), info);
    EXPECT_TRUE(object->IsKindOf(AShape::StaticClassInfo()));
    EXPECT_TRUE(object->IsKindOf<TObject>());
    EXPECT_FALSE(object->IsKindOf<ABoxManager>());
    EXPECT_EQ(static_cast<ABox*>(object)->m_Size[3], 4);
    object->~TObject(); // pile memory: destroyed, never freed one by one

    allocator.m_bFail = true;
    // Read after the first object was built, so that an unchanged value proves the constructor was
    // not entered when the allocator returned null.
    const int constructed = ABox::s_iConstructed;
    EXPECT_EQ(info->GetFactory()(&allocator), nullptr);
    EXPECT_EQ(ABox::s_iConstructed, constructed); // nothing built in no memory
}

TEST(ClassRegistry, DefaultAllocatorObjectsCanBeDeleted)
{
    using namespace Shapes;
    EXPECT_FALSE(ABoxManager::StaticClassInfo()->HasSingletonInstance());
    // Unlike the pile object above, this one is ended with a plain delete, so memory from this
    // allocator has to suit it.
    TObject* manager = ABoxManager::StaticClassInfo()->GetFactory()(Gimbrel::GetAllocator(5));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(manager) % 16, 0u);
    EXPECT_EQ(g_pBoxManager, manager);
    EXPECT_TRUE(ABoxManager::StaticClassInfo()->HasSingletonInstance());
    // The delete goes through a TObject*, so it depends on the virtual destructor to reach
    // ~ABoxManager, which clears the slot.
    delete manager;
    EXPECT_FALSE(ABoxManager::StaticClassInfo()->HasSingletonInstance());

    const int destroyed = ABox::s_iDestroyed;
    TObject* box = new ABox;
    ASSERT_NE(box, nullptr);
    delete box;
    EXPECT_EQ(ABox::s_iDestroyed, destroyed + 1);
    // Deleting null does nothing, so the counter stays where it was.
    delete static_cast<TObject*>(nullptr);
    // The nothrow form of new has to work with the same delete. Together with the box above, this
    // makes two destructions.
    delete new (std::nothrow) ABox;
    EXPECT_EQ(ABox::s_iDestroyed, destroyed + 2);

    TObject* plain = TObject::StaticClassInfo()->GetFactory()(nullptr); // heap
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetClassInfo(), TObject::StaticClassInfo());
    delete plain;
}
