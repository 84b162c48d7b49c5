// Files and folders.
//
// Every path may use '\' as well as '/' as a folder separator. Data names
// are mixed-case while the files on disk may differ in case, so a path that
// does not exist as spelled is looked up again component by component without
// regard to case (see ResolvePath). The lookup never leaves its base: for a
// relative path the current folder, for an absolute path the game folder set
// with SetGameFolder (absolute paths outside it are used only as spelled).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Platform
{

// The folder below which absolute paths may be matched without regard to
// case. Empty (the default) allows that only for relative paths.
void SetGameFolder(const char* folder);
std::string GetGameFolder();

// The path with '/' separators, each component that does not exist as spelled
// replaced by the entry of its folder that equals it without regard to case
// (the first in byte order when several do). Components after the first one
// that cannot be found stay as given, so the result also names files that
// are yet to be created. A path with ".." is only used as spelled. Never
// fails; the result is the path to use.
std::string ResolvePath(const char* path);

// fopen with the path resolved as above. A folder is never opened as a file
// (errno EISDIR). Null on failure.
std::FILE* OpenFile(const char* path, const char* mode);

// Closes a file from OpenFile; false when the close reported an error (data
// written since the last flush may be lost).
bool CloseFile(std::FILE* file);

// Flushes the file's buffers and asks the system to put its data on disk;
// false on error.
bool SyncFile(std::FILE* file);

// Creates a new file for writing ("wb") whose name is prefix followed by a
// suffix no other file has, so that several processes and threads may each
// make their own. It gets the permissions of any new file (0666 less the
// umask). The path made goes into created. Null on failure (errno set).
std::FILE* CreateUniqueFile(const char* prefix, std::string& created);

// Takes an advisory lock on the whole open file for this process without
// waiting; false when another open file holds it. The lock ends when the
// file is closed.
bool TryLockFile(std::FILE* file);

// Cuts an open file to zero length and moves to its start; false on error.
bool TruncateFile(std::FILE* file);

// Length in bytes of an open file, -1 on error. The position is kept.
std::int64_t GetFileLength(std::FILE* file);

// Reads up to size bytes; returns the number read.
std::size_t ReadFile(std::FILE* file, void* buffer, std::size_t size);

// Writes size bytes; true when all were written.
bool WriteFile(std::FILE* file, const void* buffer, std::size_t size);

struct FileInfo
{
    bool isFolder = false;
    std::int64_t size = 0;          // bytes (0 for folders)
    std::int64_t modifiedTime = 0;  // calendar seconds of the last write
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedTime = 0;   // calendar seconds of the last status change
    std::int64_t accessTime = 0;    // calendar seconds of the last access
};

// Facts about a file or folder; false when nothing exists at the path.
bool GetFileInfo(const char* path, FileInfo& info);

bool PathExists(const char* path);
bool IsFolder(const char* path);

// Renames a file, replacing the target atomically when it exists.
bool RenameFile(const char* from, const char* to);

// Removes a file (not a folder).
bool RemoveFile(const char* path);

// Creates one folder; true when it was created or already exists as a folder.
bool MakeFolder(const char* path);

// Creates a folder and every missing parent; true when it exists afterwards.
bool MakeFolders(const char* path);

// Removes an empty folder.
bool RemoveFolder(const char* path);

// One entry found by FolderSearch.
struct FolderEntry
{
    std::string name;   // name within the folder
    FileInfo info;
};

// Lists the entries of one folder whose names match a pattern with the
// wildcards '*' and '?', without regard to case. The pattern is a path whose
// last component holds the wildcards ("levels/*.rlvl", "levels\*.rlvl",
// "*.pak"); its folder part is resolved like any path. "*.*" matches every
// name. The entries "." and ".." are never listed. Other characters, '['
// included, match only themselves.
class FolderSearch
{
public:
    FolderSearch() = default;
    ~FolderSearch();
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    // Opens the folder of the pattern; false when it cannot be opened (no
    // search is open then). Closes a search that was open.
    bool Open(const char* pattern);

    // Moves to the next matching entry; false when none is left (the search
    // stays open until Close).
    bool Next(FolderEntry& entry);

    void Close();
    bool IsOpen() const { return m_Folder != nullptr; }

private:
    void* m_Folder = nullptr;  // the open folder stream
    std::string m_FolderPath;  // resolved folder, "" for the current one
    std::string m_NamePattern; // pattern for the names, ready for matching
};

// Whether a name matches a FolderSearch pattern (the last component only).
bool MatchNamePattern(const char* pattern, const char* name);

} // namespace Platform
