// Level files (".rlvl"): a level as XML, its spaces as a flat pre-order list
// of "Space" elements each naming its class and parent; the writer, the
// reader and the header reader used by the level list.
#pragma once

#include "Layout/RMAlloc.h"
#include "Layout/RMStringPattern.h"
#include "Layout/RMUserData.h"

#include <string>

namespace Gimbrel
{
class TAllocator;
class TXmlReader;
} // namespace Gimbrel
class RMLevel;
class RMSpace;

// What the level list keeps of a level file: its name (the file name up to
// its last '.') and the game types it supports.
class RMLevelHeader
{
public:
    explicit RMLevelHeader(Gimbrel::TAllocator* allocator);

    RMLevelHeader(const RMLevelHeader&) = delete;
    RMLevelHeader& operator=(const RMLevelHeader&) = delete;

    bool SupportsGameType(const char* gameType) const { return GameTypes.Matches(gameType); }

    RMString Name;
    RMString DefaultGameType;
    RMStringPattern GameTypes;
    Gimbrel::TAllocator* Allocator;
};

// Writes the level to the file at the path (used as given). The text goes to
// "<path>.tmp" first, which replaces the file only when every write, the
// flush and the close succeeded; false (and the old file kept) otherwise.
bool SaveRMLevel(RMLevel* level, const char* path);
// The level's text as SaveRMLevel writes it; false when the level does not
// write.
bool WriteRMLevelText(RMLevel* level, std::string& text);

// Reads folder/fileName through the file manager (loose file or package);
// a complete, updated level from the allocator, or null.
RMLevel* LoadRMLevel(const char* folder, const char* fileName, Gimbrel::TAllocator* allocator);
// The same on a reader already opened on the document; fileName names the
// file in messages.
RMLevel* ReadRMLevel(Gimbrel::TXmlReader* reader, const char* fileName, Gimbrel::TAllocator* allocator);

// The header of the first "Level" element, or null when the file has none.
// Touches only the reader, the allocator and the new header.
RMLevelHeader* ReadRMLevelHeader(Gimbrel::TXmlReader* reader, const char* fileName, Gimbrel::TAllocator* allocator);
// Frees a header from ReadRMLevelHeader; null is accepted.
void DestroyRMLevelHeader(RMLevelHeader* header);

// Consumers of a read level skip spaces whose type has vanished from the
// definitions: true with a type; otherwise logs "Space %u has no type
// ('%s'), skipped\n" and returns false.
bool RMSpaceHasType(const RMSpace* space);
