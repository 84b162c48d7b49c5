/*
 * Reads XML definition files and registers the space types and layouts they describe with
 * g_pRMManager. LoadRMDefinitionFiles lists the files, ReadRMDefinitionFile opens each one, and
 * ReadRMDefinitions sends each element to the space type or layout reader by its name. The layout
 * reader calls itself for nested layouts. A definition that fails turns the result false, but
 * reading continues with the next element.
 */
#include "Layout/RMDefinitions.h"

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLayout.h"
#include "Layout/RMManager.h"
#include "Root/FileManager.h"
#include "Root/XmlFileReader.h"

#include <cstdio>
#include <vector>

namespace
{

// Class names, file patterns and layout names are built in buffers of this size, so those made
// with snprintf are cut to 99 characters.
constexpr int kNameBufferSize = 100;
const char* const kDefinitionExtensions[] = {"rdef", "rcfg", "rmap"};

// The class named "RM" followed by the element's name, searched only in the
// subtree of the base (without regard to case); null when there is none.
Gimbrel::TClassInfo* FindElementClass(Gimbrel::TXmlReader* reader, Gimbrel::TClassInfo* base)
{
    char name[kNameBufferSize];
    std::snprintf(name, sizeof(name), "RM%s", reader->GetElementName());
    return base->FindByName(name);
}

// The class that the element's "Class" attribute names, searched only in the
// subtree of the base; a missing or unknown class is reported ("what" names
// the kind of definition) and gives null.
Gimbrel::TClassInfo* FindClassAttribute(Gimbrel::TXmlReader* reader, Gimbrel::TClassInfo* base, const char* what)
{
    const char* className = reader->GetAttribute("Class");
    if (!className || !*className)
    {
        reader->ReportError("Missing class field for %s", what);
        return nullptr;
    }
    Gimbrel::TClassInfo* found = base->FindByName(className);
    if (!found)
        reader->ReportError("Failed to find %s class '%s'", what, className);
    return found;
}

} // namespace

bool LoadRMDefinitionFiles(const char* folder)
{
    if (!g_pFileManager || !g_pRMManager)
    {
        LogError("Cannot read layout definitions from '%s' without the file and layout managers\n",
                 folder ? folder : "");
        return true;
    }
    const std::vector<AFileListEntry>* listed = nullptr;
    bool clear = true;
    for (const char* extension : kDefinitionExtensions)
    {
        char pattern[kNameBufferSize];
        std::snprintf(pattern, sizeof(pattern), "*.%s", extension);
        // Only the first call clears the file manager's list, so the three patterns add up and the
        // last reference covers all of them.
        listed = &g_pFileManager->ListFiles(folder, pattern, clear);
        clear = false;
    }
    // Reading goes through the file manager, so work on a copy of its list.
    std::vector<AFileListEntry, RMStdAllocator<AFileListEntry>> files(
        listed->begin(), listed->end(), RMStdAllocator<AFileListEntry>(g_pRMManager->GetAllocator()));
    // Files are read in list order. RMContents::ReadXml looks types up as it reads, so a type must
    // be registered before a content that names it. A file that fails does not stop the others or
    // change the result.
    for (const AFileListEntry& entry : files)
        ReadRMDefinitionFile(folder, entry);
    return true;
}

bool ReadRMDefinitionFile(const char* folder, const AFileListEntry& entry)
{
    AXmlFileReader reader(nullptr);
    if (!reader.OpenListed(folder, entry))
    {
        LogWarning("Failed to open xml file '%s'", entry.m_Name);
        return false;
    }
    return ReadRMDefinitions(&reader);
}

bool ReadRMDefinitions(Gimbrel::TXmlReader* reader)
{
    bool ok = true;
    while (reader->NextNode())
    {
        if (!reader->IsElement())
            continue;
        if (reader->IsElementNamed("Level"))
        {
            LogWarning("Ignoring level, not asked to load it specifically");
            // Uses up everything below the level element; otherwise the main loop would go on to
            // read those elements as definitions.
            const int depth = reader->GetDepth();
            while (reader->NextNodeBelow(depth))
            {
            }
            continue;
        }
        // This form names its class in the "Class" attribute, so null is passed and the reader
        // looks the class up itself.
        if (reader->IsElementNamed("SpaceType"))
        {
            ok &= ReadRMSpaceTypeDefinition(reader, nullptr);
            continue;
        }
        if (reader->IsElementNamed("Layout"))
        {
            int counter = 0;
            ok &= ReadRMLayoutDefinition(reader, nullptr, nullptr, counter);
            continue;
        }
        // Here the element's name gives the class: "RoomType" leads to "RMRoomType". Space types
        // are tried before layouts, and an element that matches neither is passed over while the
        // loop goes on to the nodes inside it.
        if (Gimbrel::TClassInfo* typeClass = FindElementClass(reader, RMSpaceType::StaticClassInfo()))
        {
            ok &= ReadRMSpaceTypeDefinition(reader, typeClass);
        }
        else if (Gimbrel::TClassInfo* layoutClass = FindElementClass(reader, RMLayout::StaticClassInfo()))
        {
            int counter = 0;
            ok &= ReadRMLayoutDefinition(reader, layoutClass, nullptr, counter);
        }
    }
    return ok;
}

bool ReadRMSpaceTypeDefinition(Gimbrel::TXmlReader* reader, Gimbrel::TClassInfo* typeClass)
{
    if (!g_pRMManager)
        return false;
    const char* name = reader->GetAttribute("Name");
    if (!name || !*name)
    {
        reader->ReportError("Space type has missing name field");
        return false;
    }
    // The lookup is given no class, so a name can be used once across all kinds of space type.
    if (g_pRMManager->FindSpaceType(name, nullptr, false))
    {
        LogError("Duplicate space type '%s' found\n", name);
        reader->ReportError("Duplicate space type found");
        return false;
    }
    if (!typeClass)
    {
        typeClass = FindClassAttribute(reader, RMSpaceType::StaticClassInfo(), "space type");
        if (!typeClass)
            return false;
    }
    RMSpaceType* type = g_pRMManager->GetOrCreateSpaceType(name, typeClass);
    if (!type)
    {
        reader->ReportError("Space type class '%s' cannot be instantiated", typeClass->GetName());
        return false;
    }
    // The type is already registered at this point and stays so when its reading fails.
    return type->ReadXml(reader);
}

bool ReadRMLayoutDefinition(Gimbrel::TXmlReader* reader, Gimbrel::TClassInfo* layoutClass, RMLayout* parent,
                            int& counter)
{
    if (!g_pRMManager)
        return false;
    char name[kNameBufferSize];
    const char* givenName = reader->GetAttribute("Name");
    if (givenName && *givenName)
    {
        Gimbrel::CopyString(name, sizeof(name), givenName);
    }
    else if (!parent)
    {
        reader->ReportError("Missing name field for layout");
        return false;
    }
    else
    {
        // The counter is shared by the whole tree under one top-level layout and advances for
        // named layouts too. Under a top-level layout "A", which has raised it from 0 to 1, an
        // unnamed first child becomes "Z_A_Child1".
        std::snprintf(name, sizeof(name), "Z_%s_Child%i", parent->GetName(), counter);
    }

    if (!layoutClass)
    {
        layoutClass = FindClassAttribute(reader, RMLayout::StaticClassInfo(), "layout");
        if (!layoutClass)
            return false;
    }
    // Must come before GetOrCreateLayout, which by its name could hand back an existing layout to
    // be read into a second time.
    if (g_pRMManager->FindLayout(name))
    {
        reader->ReportError("Duplicate layout '%s'", name);
        return false;
    }
    RMLayout* layout = g_pRMManager->GetOrCreateLayout(name, layoutClass);
    if (!layout)
    {
        reader->ReportError("Layout class '%s' cannot be instantiated", layoutClass->GetName());
        return false;
    }
    // A layout that fails to read is destroyed before it is linked, so the parent is never given a
    // pointer to it.
    if (!layout->ReadXml(reader))
    {
        g_pRMManager->DestroyLayout(layout);
        return false;
    }
    if (parent)
        parent->AddChild(layout);
    ++counter;

    // Layouts nested below wherever the layout's own reading left the
    // reader.
    bool ok = true;
    const int depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (!reader->IsElement())
            continue;
        if (reader->IsElementNamed("Layout"))
        {
            ok &= ReadRMLayoutDefinition(reader, nullptr, layout, counter);
        }
        else if (Gimbrel::TClassInfo* nestedClass = FindElementClass(reader, RMLayout::StaticClassInfo()))
        {
            ok &= ReadRMLayoutDefinition(reader, nestedClass, layout, counter);
        }
        else
        {
            LogWarning("Ignoring unknown object '%s' in file\n", reader->GetElementName());
        }
    }
    // False when a nested layout failed, though this layout stays registered with the children
    // that were read.
    return ok;
}
