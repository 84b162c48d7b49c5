/*
 * Walks folder searches one entry at a time, and copies or saves files by way of memory and a
 * temporary file. Both copy functions open the source and hand it to CopyOpenFile, which has it
 * read whole and closed, then passes the bytes to WriteFileAtomically. That function touches the
 * target only in its rename, so the order write, sync, close, rename must stay. A FileFinder holds
 * the open search and the fields of the last entry found.
 */
#include "Gimbrel/FileUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Gimbrel/Log.h"
#include "Platform/System/FileSystem.h"
#include "Platform/System/System.h"

namespace Gimbrel
{

// FileFinder ----------------------------------------------------------------

FileFinder::FileFinder()
    : m_Attributes(0), m_CreationTime(0), m_AccessTime(0), m_WriteTime(0), m_Size(0)
{
    m_Name[0] = '\0';
}

FileFinder::~FileFinder()
{
    Close();
}

bool FileFinder::IsOpen() const
{
    return m_Search != nullptr;
}

void FileFinder::Close()
{
    m_Search.reset();
}

// The pattern counts only while no search is open. A failed Open leaves the finder closed, so the
// next call tries again with its own pattern.
bool FileFinder::Next(const char* pattern)
{
    if (!m_Search)
    {
        auto search = std::make_unique<Platform::FolderSearch>();
        if (!search->Open(pattern))
            return false;
        m_Search = std::move(search);
    }
    Platform::FolderEntry entry;
    if (!m_Search->Next(entry))
    {
        // Closing here means that one more call after this false starts the search over. The name,
        // size and times of the last entry stay readable.
        Close();
        return false;
    }
    // A name of more than 259 bytes is cut to leave room for the terminator.
    std::snprintf(m_Name, sizeof(m_Name), "%s", entry.name.c_str());
    m_Attributes = entry.info.isFolder ? ATTRIBUTE_FOLDER : 0;
    m_CreationTime = entry.info.changedTime;
    m_AccessTime = entry.info.accessTime;
    m_WriteTime = entry.info.modifiedTime;
    m_Size = entry.info.size;
    return true;
}

bool FileExists(const char* path)
{
    FileFinder finder;
    const bool found = finder.Next(path);
    finder.Close();
    return found;
}

bool ChangeFolder(const char* path)
{
    return Platform::SetCurrentFolder(path);
}

std::time_t GetTimeSeconds()
{
    return std::time(nullptr);
}

// Copies -------------------------------------------------------------------

namespace
{

// Reads the whole open source and closes it. False (with a log line) when
// any part of that fails.
bool ReadWholeFile(std::FILE* source, const char* sourceName, std::vector<char>& data)
{
    // A negative length means failure and must be caught before the cast, which would turn it into
    // a huge size.
    const std::int64_t length = Platform::GetFileLength(source);
    bool ok = length >= 0;
    if (ok)
    {
        data.resize(static_cast<std::size_t>(length));
        ok = Platform::ReadFile(source, data.data(), data.size()) == data.size();
    }
    // The source is closed after a failed read too, so callers must neither use nor close it
    // again.
    if (!Platform::CloseFile(source))
        ok = false;
    if (!ok)
        LogWarning("Failed to read '%s' for copying\n", sourceName);
    return ok;
}

// Writes data to a temporary file beside the destination and renames it over
// the destination when every step succeeded; else removes it.
bool CopyOpenFile(std::FILE* source, const char* sourceName, const char* destination)
{
    // The source is fully read and closed before any writing starts, so a file can be copied onto
    // itself.
    std::vector<char> data;
    if (!ReadWholeFile(source, sourceName, data))
        return false;
    return WriteFileAtomically(destination, data.data(), data.size());
}

} // namespace

bool WriteFileAtomically(const char* path, const void* data, std::size_t size)
{
    if (!path || !*path)
        return false;
    const std::string target = Platform::ResolvePath(path);
    // A name of its own for every save: two savers never share a temporary.
    std::string temporary;
    std::FILE* file = Platform::CreateUniqueFile(target.c_str(), temporary);
    if (!file)
    {
        LogWarning("Failed to open a temporary file for '%s' for writing: %s\n", target.c_str(),
                   std::strerror(errno));
        return false;
    }
    // Keeps errno from the step that failed first, because the close that follows may change it.
    int writeError = 0;
    bool ok = Platform::WriteFile(file, data, size) && Platform::SyncFile(file);
    if (!ok)
        writeError = errno;
    // The close runs even after a failed write. Its own error is kept only when the earlier steps
    // succeeded.
    if (!Platform::CloseFile(file) && ok)
    {
        writeError = errno;
        ok = false;
    }
    // Renaming only after a good close keeps a half-written file from replacing the target. A
    // failed rename is logged here, earlier failures in the branch below.
    if (ok && !Platform::RenameFile(temporary.c_str(), target.c_str()))
    {
        LogWarning("Failed to replace '%s': %s\n", target.c_str(), std::strerror(errno));
        ok = false;
    }
    else if (!ok)
    {
        LogWarning("Failed to write '%s': %s\n", temporary.c_str(), std::strerror(writeError));
    }
    if (!ok)
        Platform::RemoveFile(temporary.c_str());
    return ok;
}

bool CopyFileContents(const char* source, const char* destination)
{
    if (!source || !destination)
        return false;
    std::FILE* file = Platform::OpenFile(source, "rb");
    if (!file)
    {
        LogWarning("Failed to open '%s' for copying\n", source);
        return false;
    }
    return CopyOpenFile(file, source, destination);
}

bool CopyToNumberedFile(const char* path, const char* folder)
{
    if (!path)
        return false;
    if (!folder)
        folder = "";
    // From here on, an early return has to close the source itself, until CopyOpenFile takes it
    // over.
    std::FILE* source = Platform::OpenFile(path, "rb");
    if (!source)
        return false;

    // Names that would be cut would name the wrong file.
    const std::size_t PATH_LIMIT = 99;
    if (std::strlen(path) > PATH_LIMIT)
    {
        LogWarning("Path '%s' is too long for a numbered copy\n", path);
        Platform::CloseFile(source);
        return false;
    }

    // For "a.b/game.dat" the separator is at 3, the name starts at 4 and the dot is at 8, giving
    // stem "a.b/game" and extension "dat". For "a.b/game" the only dot, at 1, lies before the name
    // and is dropped.
    const std::string full(path);
    const std::size_t separator = full.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    std::size_t dot = full.rfind('.');
    if (dot != std::string::npos && dot < nameStart)
        dot = std::string::npos; // a dot in a folder name is no extension
    const std::string extension = dot == std::string::npos ? std::string() : full.substr(dot + 1);
    const std::string stem = dot == std::string::npos ? full : full.substr(0, dot);

    const int LAST_NUMBER = 998;
    char candidate[256];
    for (int i = 0; i <= LAST_NUMBER; ++i)
    {
        int written;
        // With path "saves/game.dat", an empty folder gives "saves/game_000.dat" and folder "old"
        // gives "saves/old/game_000.dat".
        if (folder[0] == '\0')
            written = std::snprintf(candidate, sizeof(candidate), "%s_%03i.%s", stem.c_str(), i,
                                    extension.c_str());
        else if (separator != std::string::npos)
            written = std::snprintf(candidate, sizeof(candidate), "%s/%s/%s_%03i.%s",
                                    full.substr(0, separator).c_str(), folder,
                                    stem.substr(nameStart).c_str(), i, extension.c_str());
        else
            written = std::snprintf(candidate, sizeof(candidate), "%s/%s_%03i.%s", folder,
                                    stem.c_str(), i, extension.c_str());
        // snprintf returns the length it needed, so 256 or more means the name was cut and could
        // point at another file.
        if (written < 0 || static_cast<std::size_t>(written) >= sizeof(candidate))
        {
            LogWarning("Numbered copy name for '%s' is too long\n", path);
            Platform::CloseFile(source);
            return false;
        }
        if (!Platform::PathExists(candidate))
            break;
    }
    // After a full run without a free name, candidate still holds the one numbered 998, which is
    // then replaced.
    return CopyOpenFile(source, path, candidate);
}

} // namespace Gimbrel
