/*
 * Runs layouts over two trees: the layouts nested in a definition, and the entries of a layout
 * info, which each point to a layout. GenerateFromLayoutInfo starts below the root entry with no
 * space. A layout that has made a space calls GenerateChildren, which runs the nested layouts and
 * then, for the entry's own layout, the entry's children. A false result ends the loop it occurs
 * in.
 */
#include "Layout/RMLayout.h"

#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Gimbrel/XmlWriter.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMTerrain.h"

#include <cstring>

// The layout base builds nothing and has no factory: a definition cannot
// name it.
RM_REGISTER_CLASS(RMLayout, Gimbrel::TObject)
RM_REGISTER_CLASS(RMLayoutInfo, Gimbrel::TObject)
RM_REGISTER_CREATABLE(RMChokePatternLayout, RMLayout)

RMLayout::RMLayout(Gimbrel::TAllocator* allocator)
    : m_GameTypes(allocator), m_pParentLayout(nullptr), m_Children(RMStdAllocator<RMLayout*>(allocator))
{
    m_Name[0] = 0;
}

RMLayout::~RMLayout() = default;

bool RMLayout::AddChild(RMLayout* child)
{
    if (!child)
        return false;
    // Parent and child are linked by plain pointers, and the destructor deletes no children. A
    // child added to a second parent stays in the first one's list but remembers only the second.
    child->m_pParentLayout = this;
    m_Children.push_back(child);
    return true;
}

bool RMLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    if (const char* gameTypes = reader->GetAttribute("GameTypes"))
        m_GameTypes.Parse(gameTypes);
    return true;
}

bool RMLayout::WriteXml(Gimbrel::TXmlElement) { return true; }

// False stops the parent's loop over its children, so a derived layout that is to run among others
// must override this.
bool RMLayout::Generate(RMLayoutContext*) { return false; }

bool RMLayout::GenerateChildren(RMLayoutContext* context, RMSpace* space, std::int32_t value)
{
    for (RMLayout* child : m_Children)
    {
        // A fresh copy for each child, so nothing a child changes in its context reaches the next
        // one. The entry is passed on unchanged.
        RMLayoutContext childContext = *context;
        childContext.space = space;
        childContext.value = value;
        if (!child->Generate(&childContext))
            return false;
    }
    // Nested layouts see the same entry as the layout above them. If an entry's layout A contains
    // B, both may call this method, but only A matches the entry; without the test its children
    // would run again under B's spaces.
    if (context->entry && context->entry->GetLayout() == this)
        return GenerateEntryChildren(context, space, value);
    return true;
}

void RMLayout::SetName(const char* name) { Gimbrel::CopyString(m_Name, sizeof(m_Name), name ? name : ""); }

RMLayoutInfoEntry::RMLayoutInfoEntry(Gimbrel::TAllocator* allocator)
    : m_pLayout(nullptr), m_Children(RMStdAllocator<RMLayoutInfoEntry*>(allocator)),
      m_Parameters(RMStdAllocator<RMLayoutParameter>(allocator))
{
}

// The first parameter of that exact name wins. When none is found, value is left untouched, so a
// caller can set a default beforehand.
bool RMLayoutInfoEntry::GetParameter(const char* name, float* value) const
{
    if (!name)
        return false;
    for (const RMLayoutParameter& parameter : m_Parameters)
    {
        if (std::strcmp(parameter.name, name) == 0)
        {
            *value = parameter.value;
            return true;
        }
    }
    return false;
}

void RMLayoutInfoEntry::AddParameter(const char* name, float value)
{
    RMLayoutParameter parameter;
    Gimbrel::CopyString(parameter.name, sizeof(parameter.name), name ? name : "");
    parameter.value = value;
    m_Parameters.push_back(parameter);
}

void RMLayoutInfoEntry::DestroyChildren(Gimbrel::TAllocator* allocator)
{
    // Frees bottom up: each child empties itself before it is deleted. The allocator must be the
    // one the entries were made with.
    for (RMLayoutInfoEntry* child : m_Children)
    {
        child->DestroyChildren(allocator);
        RMDelete(allocator, child);
    }
    // Swapping with empty vectors gives the storage back at once, which clear would not, and
    // leaves no pointers to deleted entries.
    decltype(m_Parameters)(m_Parameters.get_allocator()).swap(m_Parameters);
    decltype(m_Children)(m_Children.get_allocator()).swap(m_Children);
}

RMLayoutInfo::RMLayoutInfo(Gimbrel::TAllocator* allocator)
    : m_pAllocator(allocator), m_RootEntry(allocator), m_Seed(0)
{
}

// The root entry is a member, so only the entries below it are deleted.
RMLayoutInfo::~RMLayoutInfo() { m_RootEntry.DestroyChildren(m_pAllocator); }

RMLayoutInfoEntry* RMLayoutInfo::AddLayout(const char* name, RMLayoutInfoEntry* parent)
{
    RMLayout* layout = g_pRMManager ? g_pRMManager->FindLayout(name) : nullptr;
    if (!layout)
        return nullptr;
    RMLayoutInfoEntry* entry = RMNew<RMLayoutInfoEntry>(m_pAllocator, m_pAllocator);
    if (!entry)
        return nullptr;
    // The entry only refers to the layout: DestroyChildren deletes entries, not layouts, so one
    // layout can serve several entries.
    entry->SetLayout(layout);
    (parent ? parent : &m_RootEntry)->AddChildEntry(entry);
    return entry;
}

bool GenerateFromLayoutInfo(RMLevel* level, RMLayoutInfoEntry* rootEntry)
{
    if (!level || !rootEntry)
        return false;
    // There is no space at the top, so a layout that needs one, such as RMEntityLayout, returns
    // false directly under the root and ends the run. The root entry's own layout is not run.
    RMLayoutContext context{level, nullptr, rootEntry, 0};
    return GenerateEntryChildren(&context, nullptr, 0);
}

bool GenerateEntryChildren(RMLayoutContext* context, RMSpace* space, std::int32_t value)
{
    RMLayoutInfoEntry* entry = context->entry;
    if (!entry)
        return true;
    for (int i = 0; i < entry->GetChildCount(); ++i)
    {
        RMLayoutInfoEntry* child = entry->GetChild(i);
        RMLayout* layout = child->GetLayout();
        if (!layout)
            return false;
        RMLayoutContext childContext = *context;
        childContext.space = space;
        childContext.value = value;
        // Each layout gets its own entry, which is what GenerateChildren compares against to find
        // the entry's children.
        childContext.entry = child;
        if (!layout->Generate(&childContext))
            return false;
    }
    return true;
}

RMChokePatternLayout::RMChokePatternLayout(Gimbrel::TAllocator* allocator) : RMLayout(allocator) {}

bool RMChokePatternLayout::AddChild(RMLayout*) { return false; }

bool RMChokePatternLayout::ReadXml(Gimbrel::TXmlReader*) { return true; }

bool RMChokePatternLayout::Generate(RMLayoutContext* context)
{
    // Builds nothing and only checks that it stands under a terrain space. Anywhere else the false
    // keeps the layouts after it from running.
    return context->space && context->space->IsKindOf(RMTerrain::StaticClassInfo());
}
