// An XML reader whose file is read through the file manager, so loose
// files and packaged ones are found alike.
#pragma once

#include <cstdint>

#include "Gimbrel/Xml.h"

struct AFileListEntry;

class AXmlFileReader : public Gimbrel::TXmlReader
{
public:
    explicit AXmlFileReader(Gimbrel::TAllocator* allocator = nullptr);
    ~AXmlFileReader();

    // Reads folder/name[.extension] into a pooled buffer and parses it.
    // False when the file is missing or does not parse.
    bool Open(const char* folder, const char* name, const char* extension);
    // The same for a file found by AFileManager::ListFiles in folder.
    bool OpenListed(const char* folder, const AFileListEntry& entry);

private:
    bool ParseBuffer(const char* folder, const char* name);
    void ReleaseFileBuffer();

    char* m_pFileBuffer;
    std::int32_t m_FileSize;
};
