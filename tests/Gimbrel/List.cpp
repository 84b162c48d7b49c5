/*
 * Exercises a doubly linked list whose links live inside the items, as node base classes, so
 * listing an item allocates nothing. The list is a ring closed by a head node, which points at
 * itself when the list is empty. A table of short step scripts covers appending, prepending,
 * inserting and removing, and further tests cover the raw nodes, moving items between lists and
 * membership in two lists at once. Items are unlinked before their list goes away.
 */
#include "Gimbrel/List.h"

#include <gtest/gtest.h>

#include <string>

using Gimbrel::TDList;
using Gimbrel::TGenericDList;

namespace
{

// Listed in two lists at once: one per node base.
struct TItem : public TDList<TItem>::Node, public TDList<TItem, 1>::Node
{
    explicit TItem(char name) : m_cName(name) {}
    char m_cName;
};

using TItemList = TDList<TItem>;

std::string Forward(TItemList& list)
{
    std::string names;
    for (TItem* item : list)
        names += item->m_cName;
    return names;
}

// Follows the previous links, which Forward does not prove right: an operation that mends one
// direction only gives different texts.
std::string Backward(TItemList& list)
{
    std::string names;
    for (TItem* item = list.GetLast(); item; item = list.GetPrev(item))
        names += item->m_cName;
    return names;
}

} // namespace

// Each step: "+x" appends x, "<x" puts x first, "xy" inserts x before y,
// "-x" removes x.
TEST(DList, OperationsTable)
{
    const struct
    {
        const char* steps;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"+a +b", "ab"},
        {"+a +b ca", "cab"},
        {"+a +b cb", "acb"},
        {"+a <b <c", "cba"},
        {"+a -a", ""},
        {"+a +b +c -a", "bc"},
        {"+a +b +c -b", "ac"},
        {"+a +b +c -c", "ab"},
        {"+a +b -a +a", "ba"},
        {"+a +b +c -b ba", "bac"},
    };
    for (const auto& c : cases)
    {
        TItem items[] = {TItem('a'), TItem('b'), TItem('c')};
        // Maps 'a', 'b', 'c' to items 0, 1, 2; another letter in a script would index outside the
        // array.
        auto item = [&](char name) { return &items[name - 'a']; };
        TItemList list;
        const std::string steps = c.steps;
        // A step is two characters and a space, so "+a +b ca" has steps at 0, 3 and 6.
        for (size_t i = 0; i < steps.size(); i += 3)
        {
            // A letter as op is itself the item to insert: "ca" puts c before a.
            const char op = steps[i];
            const char arg = steps[i + 1];
            if (op == '+')
                list.Append(item(arg));
            else if (op == '<')
                list.Prepend(item(arg));
            else if (op == '-')
                TItemList::Remove(item(arg));
            else
                TItemList::InsertBefore(item(arg), item(op));
        }
        const std::string expected = c.expected;
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(Forward(list), expected);
        EXPECT_EQ(Backward(list), std::string(expected.rbegin(), expected.rend()));
        EXPECT_EQ(list.IsEmpty(), expected.empty());
        for (char name : {'a', 'b', 'c'})
        {
            const bool listed = expected.find(name) != std::string::npos;
            EXPECT_EQ(list.Contains(item(name)), listed) << name;
            // The node base has to be named, because TItem inherits two and a plain IsLinked would
            // be ambiguous.
            EXPECT_EQ(item(name)->TItemList::Node::IsLinked(), listed) << name;
        }
        while (TItem* last = list.GetLast()) // leave nothing linked to the dying list
            TItemList::Remove(last);
    }
}

TEST(DList, EmptyAndUnlinkedStates)
{
    TGenericDList list;
    TGenericDList::GenericNode node;
    EXPECT_EQ(node.m_pPrev, nullptr);
    EXPECT_EQ(node.m_pNext, nullptr);
    EXPECT_EQ(list.GetHead()->m_pNext, list.GetHead());
    EXPECT_EQ(list.GetHead()->m_pPrev, list.GetHead());
    EXPECT_FALSE(list.Contains(&node));

    // In a ring, inserting before the head means appending at the end.
    TGenericDList::InsertBefore(list.GetHead(), &node);
    EXPECT_EQ(list.GetFirstNode(), &node);
    EXPECT_EQ(node.m_pNext, list.GetHead());
    TGenericDList::Remove(&node);
    EXPECT_EQ(list.GetHead()->m_pNext, list.GetHead());
    EXPECT_EQ(list.GetHead()->m_pPrev, list.GetHead());
    EXPECT_EQ(node.m_pPrev, nullptr);
    EXPECT_EQ(node.m_pNext, nullptr);
    EXPECT_FALSE(list.Contains(&node));

    TItemList typed;
    EXPECT_EQ(typed.GetFirst(), nullptr);
    EXPECT_EQ(typed.GetLast(), nullptr);
    // Null must stay null; moving the pointer by the offset of a node base could turn it into a
    // bogus item address.
    EXPECT_EQ(TItemList::FromNode(nullptr), nullptr);
}

TEST(DList, MovingFromTheEndAndTwoListsAtOnce)
{
    TItem a('a'), b('b'), c('c');
    TItemList from, to;
    TDList<TItem, 1> other;
    for (TItem* item : {&a, &b, &c})
    {
        from.Append(item);
        other.Append(item);
    }
    EXPECT_FALSE(to.Contains(&a)); // linked, but in another list

    while (TItem* last = from.GetLast()) // emptying from the end reverses
    {
        // An item has one pair of links per node base, so it leaves the first list before it joins
        // the second.
        TItemList::Remove(last);
        to.Append(last);
    }
    EXPECT_TRUE(from.IsEmpty());
    EXPECT_EQ(Forward(to), "cba");

    std::string second; // the other node base is untouched
    for (TItem* item : other)
        second += item->m_cName;
    EXPECT_EQ(second, "abc");

    for (TItem* item = to.GetFirst(); item;) // removing while walking
    {
        // The successor is fetched first because Remove sets the links of the item to null.
        TItem* next = to.GetNext(item);
        TItemList::Remove(item);
        item = next;
    }
    EXPECT_TRUE(to.IsEmpty());
    while (TItem* last = other.GetLast())
        TDList<TItem, 1>::Remove(last);
}
