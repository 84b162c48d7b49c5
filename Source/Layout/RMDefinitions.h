// Reading the definition files: space types and layouts, at any depth of
// the file.
#pragma once

class AXmlFileReader;
struct AFileListEntry;
class RMLayout;

namespace Gimbrel
{
class TClassInfo;
class TXmlReader;
} // namespace Gimbrel

// Reads one listed file of the folder; false when it cannot be opened or a
// definition in it failed.
bool ReadRMDefinitionFile(const char* folder, const AFileListEntry& entry);
// Reads every definition of an opened file; false when one failed.
bool ReadRMDefinitions(Gimbrel::TXmlReader* reader);
// A space type from the element; without a class, "Class" names it.
bool ReadRMSpaceTypeDefinition(Gimbrel::TXmlReader* reader, Gimbrel::TClassInfo* typeClass);
// A layout from the element and the layouts nested in it; without a class,
// "Class" names it. Unnamed nested layouts are named from the parent's name
// and the counter shared by everything read under one top-level element.
bool ReadRMLayoutDefinition(Gimbrel::TXmlReader* reader, Gimbrel::TClassInfo* layoutClass, RMLayout* parent,
                            int& counter);
