// Intrusive doubly linked lists.
//
// A listed object carries its own links, so adding and removing never
// allocate and removal needs only the object. The list is circular around a
// head node; an empty list's head points to itself both ways, and a node in
// no list has both links null.
//
//     class AShader : public Gimbrel::TDList<AShader>::Node { ... };
//     Gimbrel::TDList<AShader> shaders;
//     shaders.Append(&shader);
//     for (AShader* s = shaders.GetFirst(); s; s = shaders.GetNext(s)) ...
//
// An object that sits in two lists at once derives from two node bases told
// apart by the tag: TDList<AUnit, 0>::Node and TDList<AUnit, 1>::Node.
#pragma once

namespace Gimbrel
{

class TGenericDList
{
public:
    struct GenericNode
    {
        GenericNode* m_pPrev = nullptr;
        GenericNode* m_pNext = nullptr;

        GenericNode() = default;
        // Links belong to the list the node is in, never to a copy.
        GenericNode(const GenericNode&) {}
        GenericNode& operator=(const GenericNode&) { return *this; }

        bool IsLinked() const { return m_pNext != nullptr; }
    };

    TGenericDList() { m_Head.m_pPrev = m_Head.m_pNext = &m_Head; }
    TGenericDList(const TGenericDList&) = delete;
    TGenericDList& operator=(const TGenericDList&) = delete;

    GenericNode* GetHead() { return &m_Head; }
    const GenericNode* GetHead() const { return &m_Head; }
    bool IsEmpty() const { return m_Head.m_pNext == &m_Head; }
    // First and last element, or the head itself when the list is empty.
    GenericNode* GetFirstNode() const { return m_Head.m_pNext; }
    GenericNode* GetLastNode() const { return m_Head.m_pPrev; }

    // Links node between position's previous node and position. With the
    // head as position the node goes to the end.
    static void InsertBefore(GenericNode* position, GenericNode* node)
    {
        node->m_pPrev = position->m_pPrev;
        node->m_pNext = position;
        position->m_pPrev->m_pNext = node;
        position->m_pPrev = node;
    }

    // Unlinks a linked node from whatever list holds it.
    static void Remove(GenericNode* node)
    {
        node->m_pPrev->m_pNext = node->m_pNext;
        node->m_pNext->m_pPrev = node->m_pPrev;
        node->m_pPrev = nullptr;
        node->m_pNext = nullptr;
    }

    bool Contains(const GenericNode* node) const
    {
        if (node->m_pNext == nullptr)
            return false;
        for (const GenericNode* n = m_Head.m_pNext; n != &m_Head; n = n->m_pNext)
        {
            if (n == node)
                return true;
        }
        return false;
    }

private:
    GenericNode m_Head;
};

// The typed list over TGenericDList. T derives from TDList<T, Tag>::Node.
template <class T, int Tag = 0>
class TDList : public TGenericDList
{
public:
    struct Node : public TGenericDList::GenericNode
    {
    };

    // The object of a node; null for a null node.
    static T* FromNode(GenericNode* node)
    {
        return node ? static_cast<T*>(static_cast<Node*>(node)) : nullptr;
    }
    static GenericNode* ToNode(T* object) { return static_cast<Node*>(object); }

    T* GetFirst() const { return IsEmpty() ? nullptr : FromNode(GetFirstNode()); }
    T* GetLast() const { return IsEmpty() ? nullptr : FromNode(GetLastNode()); }
    // The neighbours of an element of this list; null past either end.
    T* GetNext(T* object) const { return ObjectOf(ToNode(object)->m_pNext); }
    T* GetPrev(T* object) const { return ObjectOf(ToNode(object)->m_pPrev); }

    void Append(T* object) { TGenericDList::InsertBefore(GetHead(), ToNode(object)); }
    void Prepend(T* object) { TGenericDList::InsertBefore(GetFirstNode(), ToNode(object)); }
    static void InsertBefore(T* position, T* object)
    {
        TGenericDList::InsertBefore(ToNode(position), ToNode(object));
    }
    static void Remove(T* object) { TGenericDList::Remove(ToNode(object)); }
    bool Contains(T* object) const { return TGenericDList::Contains(ToNode(object)); }

    // Forward iteration for range-for. Take the next element before removing
    // the current one; a plain range-for must not remove.
    class Iterator
    {
    public:
        Iterator(GenericNode* node) : m_pNode(node) {}
        T* operator*() const { return FromNode(m_pNode); }
        Iterator& operator++()
        {
            m_pNode = m_pNode->m_pNext;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_pNode != other.m_pNode; }

    private:
        GenericNode* m_pNode;
    };
    Iterator begin() { return Iterator(GetFirstNode()); }
    Iterator end() { return Iterator(GetHead()); }

private:
    T* ObjectOf(GenericNode* node) const
    {
        return node == GetHead() ? nullptr : FromNode(node);
    }
};

} // namespace Gimbrel
