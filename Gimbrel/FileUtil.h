// File helpers: folder search, existence tests, file copies and calendar
// time. Paths may use '\' or '/' and are matched without regard to case
// where the exact spelling does not exist (see Platform/System/FileSystem.h).
#pragma once

#include <cstddef>

#include <cstdint>
#include <ctime>
#include <memory>

namespace Platform
{
class FolderSearch;
}

namespace Gimbrel
{

// Iterates over the entries that match a wildcard pattern.
//
//     FileFinder finder;
//     while (finder.Next("levels/*.rlvl"))
//         if (!finder.IsFolder()) Use(finder.GetName());
//
// The first Next starts the search with the pattern; later calls move on and
// ignore it. When no entry is left the search is closed. A search given up
// early is closed by Close or the destructor.
class FileFinder
{
public:
    enum { NAME_SIZE = 260, ATTRIBUTE_FOLDER = 0x10 };

    FileFinder();
    ~FileFinder();
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    bool Next(const char* pattern);
    void Close();

    bool IsOpen() const;
    const char* GetName() const { return m_Name; }
    bool IsFolder() const { return (m_Attributes & ATTRIBUTE_FOLDER) != 0; }
    std::uint32_t GetAttributes() const { return m_Attributes; }
    std::int64_t GetSize() const { return m_Size; }
    std::int64_t GetWriteTime() const { return m_WriteTime; }
    std::int64_t GetAccessTime() const { return m_AccessTime; }
    std::int64_t GetCreationTime() const { return m_CreationTime; }

private:
    std::uint32_t m_Attributes;
    std::int64_t m_CreationTime;
    std::int64_t m_AccessTime;
    std::int64_t m_WriteTime;
    std::int64_t m_Size;
    char m_Name[NAME_SIZE];
    std::unique_ptr<Platform::FolderSearch> m_Search; // null while no search is open
};

// Whether anything (a file or a folder) matches the path or pattern.
bool FileExists(const char* path);

// Sets the process's current folder; true on success.
bool ChangeFolder(const char* path);

// Copies the source file over the destination. The data goes to a temporary
// file beside the destination, which replaces it only when every read, write
// and close succeeded; on failure the destination is untouched and the
// result is false.
bool CopyFileContents(const char* source, const char* destination);

// Writes size bytes to a temporary file of a unique name beside the path
// ("<path>.<process>-<count>.tmp") with checked write, sync and close, then
// renames it over the path. On any failure the temporary file is removed, the
// old file stays as it was, and the result is false.
bool WriteFileAtomically(const char* path, const void* data, std::size_t size);

// Copies the file at path to the first free numbered name:
//   folder empty:          "<path without extension>_NNN.<extension>"
//   path with a directory: "<directory>/<folder>/<name>_NNN.<extension>"
//   path without one:      "<folder>/<name>_NNN.<extension>"
// with NNN from 000 up; when 000 to 998 all exist, 998 is overwritten.
// False when the source cannot be read or the copy fails.
bool CopyToNumberedFile(const char* path, const char* folder);

// The calendar time in seconds (used as a seed).
std::time_t GetTimeSeconds();

} // namespace Gimbrel
