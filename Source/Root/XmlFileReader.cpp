/*
 * Parses XML files read through g_pFileManager: both open methods read into one pooled buffer,
 * which this reader holds until the next read or its destruction, and ParseBuffer hands it to the
 * base class.
 */
#include "Root/XmlFileReader.h"

#include <cstdio>

#include "Gimbrel/Log.h"
#include "Root/FileManager.h"

AXmlFileReader::AXmlFileReader(Gimbrel::TAllocator* allocator)
    : Gimbrel::TXmlReader(allocator), m_pFileBuffer(nullptr), m_FileSize(0)
{
}

AXmlFileReader::~AXmlFileReader()
{
    ReleaseFileBuffer();
}

void AXmlFileReader::ReleaseFileBuffer()
{
    // The buffer goes back only while the file manager exists; both fields are cleared in any
    // case, so a second call does nothing.
    if (m_pFileBuffer && g_pFileManager)
        g_pFileManager->ReleaseBuffer(m_pFileBuffer);
    m_pFileBuffer = nullptr;
    m_FileSize = 0;
}

bool AXmlFileReader::Open(const char* folder, const char* name, const char* extension)
{
    if (!g_pFileManager || !name)
        return false;
    char fileName[100];
    if (extension && *extension)
    {
        const int length = std::snprintf(fileName, sizeof fileName, "%s.%s", name, extension);
        // The name with its extension has to fit in 99 characters. A longer one fails before
        // ReleaseFileBuffer, so the previous buffer stays.
        if (length < 0 || std::size_t(length) >= sizeof fileName)
        {
            LogWarning("File name '%s.%s' is too long\n", name, extension);
            return false;
        }
        name = fileName;
    }
    ReleaseFileBuffer();
    if (!g_pFileManager->ReadFile(folder, name, &m_pFileBuffer, &m_FileSize, true))
        return false;
    return ParseBuffer(folder, name);
}

bool AXmlFileReader::OpenListed(const char* folder, const AFileListEntry& entry)
{
    if (!g_pFileManager)
        return false;
    ReleaseFileBuffer();
    if (!g_pFileManager->ReadListedFile(folder, entry, &m_pFileBuffer, &m_FileSize, true))
        return false;
    return ParseBuffer(folder, entry.m_Name);
}

bool AXmlFileReader::ParseBuffer(const char* folder, const char* name)
{
    // A path over 127 characters is cut.
    char path[128];
    if (folder && *folder)
        std::snprintf(path, sizeof path, "%s/%s", folder, name);
    else
        std::snprintf(path, sizeof path, "%s", name);
    return ParseNamed(m_pFileBuffer, m_FileSize, path);
}
