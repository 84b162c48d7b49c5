/*
 * Wraps stdio and POSIX file calls so that paths with backslashes or different letter case still
 * reach the right entry. The functions that take a path pass it through ResolvePath, which reads
 * the folder stored by SetGameFolder, and then make the system call on the result. Those that take
 * an open file work on the stream directly. FolderSearch resolves only the folder part of its
 * pattern and filters the names itself with fnmatch.
 */
#include "Platform/System/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Platform
{

namespace
{

// Guards g_GameFolder; GetGameFolder returns a copy, so callers hold no reference past the lock.
std::mutex g_GameFolderMutex;
std::string g_GameFolder;

std::string Normalize(const char* path)
{
    std::string result(path ? path : "");
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

// Uses lstat, so a link whose target is missing still counts as existing.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// An empty folder stands for the current one, so the name stays relative instead of gaining a
// leading '/'.
std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The entry of folder that equals name without regard to case; the smallest
// in byte order when there are several. Empty when there is none.
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::string();
    std::string best;
    while (dirent* entry = readdir(dir))
    {
        if (strcasecmp(entry->d_name, name.c_str()) != 0)
            continue;
        // readdir gives no fixed order, so taking the smallest keeps the choice stable: of "data"
        // and "Data", "Data" wins because 'D' sorts before 'd'.
        if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0)
            best = entry->d_name;
    }
    closedir(dir);
    return best;
}

// Empty components are dropped, so "a//b/" gives "a" and "b", and a leading '/' leaves no trace;
// callers add it back.
std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Turns a search pattern into an fnmatch pattern: '[' matches itself and
// "*.*" matches every name.
std::string ToMatchPattern(const std::string& pattern)
{
    // fnmatch would demand a dot here and miss names without an extension.
    if (pattern == "*.*")
        return "*";
    std::string result;
    for (char c : pattern)
    {
        // A bracket set holding only '[' matches that character: "a[1]" becomes "a[[]1]".
        if (c == '[')
            result += "[[]";
        else
            result += c;
    }
    return result;
}

bool FillInfo(const std::string& path, FileInfo& info)
{
    // stat follows links; the lstat fallback describes a link whose target is missing by the link
    // itself.
    struct stat data;
    if (stat(path.c_str(), &data) != 0 && lstat(path.c_str(), &data) != 0)
        return false;
    info.isFolder = S_ISDIR(data.st_mode);
    info.size = info.isFolder ? 0 : static_cast<std::int64_t>(data.st_size);
    info.modifiedTime = static_cast<std::int64_t>(data.st_mtim.tv_sec);
    info.modifiedNanoseconds = static_cast<std::int64_t>(data.st_mtim.tv_nsec);
    info.changedTime = static_cast<std::int64_t>(data.st_ctim.tv_sec);
    info.accessTime = static_cast<std::int64_t>(data.st_atim.tv_sec);
    return true;
}

} // namespace

void SetGameFolder(const char* folder)
{
    std::string fixed = Normalize(folder);
    // ResolvePath expects a '/' right after the stored folder, so trailing ones are removed. The
    // size test keeps "/" itself.
    while (fixed.size() > 1 && fixed.back() == '/')
        fixed.pop_back();
    std::lock_guard<std::mutex> guard(g_GameFolderMutex);
    g_GameFolder = fixed;
}

std::string GetGameFolder()
{
    std::lock_guard<std::mutex> guard(g_GameFolderMutex);
    return g_GameFolder;
}

// Tries the spelling as given first, then walks the components from the base, preferring an exact
// entry at each step and scanning the folder only when there is none.
std::string ResolvePath(const char* path)
{
    std::string fixed = Normalize(path);
    if (fixed.empty() || Exists(fixed))
        return fixed;

    std::string base;
    std::string rest;
    if (fixed[0] == '/')
    {
        std::string game = GetGameFolder();
        if (game.empty() || game == "/")
            return fixed;
        // The character after the prefix must be '/', or "/games/one2/x" would pass as lying
        // inside "/games/one".
        if (fixed.compare(0, game.size(), game) != 0 || fixed.size() <= game.size() ||
            fixed[game.size()] != '/')
            return fixed;
        base = game;
        rest = fixed.substr(game.size() + 1);
    }
    else
    {
        rest = fixed;
    }

    std::vector<std::string> parts = SplitComponents(rest);
    for (const std::string& part : parts)
        if (part == "..")
            return fixed; // the lookup stays inside its base

    // Splitting loses a final '/', so it is remembered here and put back at the end.
    const bool trailingSlash = fixed.back() == '/';
    std::string current = base;
    std::size_t i = 0;
    for (; i < parts.size(); ++i)
    {
        const std::string& part = parts[i];
        std::string exact = Join(current, part);
        if (part == "." || Exists(exact))
        {
            current = exact;
            continue;
        }
        std::string match = FindNoCase(current, part);
        // Nothing below a missing component can exist, so the search stops and the rest is
        // appended as given. With only "Data" on disk, "data/new/a.txt" becomes "Data/new/a.txt".
        if (match.empty())
            break;
        current = Join(current, match);
    }
    for (; i < parts.size(); ++i)
        current = Join(current, parts[i]);
    if (trailingSlash)
        current += '/';
    return current;
}

std::FILE* OpenFile(const char* path, const char* mode)
{
    if (!path || !mode)
    {
        errno = EINVAL;
        return nullptr;
    }
    std::string resolved = ResolvePath(path);
    std::FILE* file = std::fopen(resolved.c_str(), mode);
    if (!file)
        return nullptr;
    // fopen can open a folder for reading on Linux, so the open file is checked afterwards.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))
    {
        std::fclose(file);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

bool CloseFile(std::FILE* file)
{
    if (!file)
        return false;
    return std::fclose(file) == 0;
}

// fflush hands the stdio buffer to the system and fsync then pushes it to disk; the other way
// round, buffered data would be missed.
bool SyncFile(std::FILE* file)
{
    if (!file || std::fflush(file) != 0)
        return false;
    return fsync(fileno(file)) == 0;
}

std::FILE* CreateUniqueFile(const char* prefix, std::string& created)
{
    created.clear();
    if (!prefix || !*prefix)
    {
        errno = EINVAL;
        return nullptr;
    }
    // The process id separates processes and the counter separates calls and threads within one:
    // in process 1234 the first suffix is ".1234-0.tmp".
    static std::atomic<unsigned> s_Counter{0};
    const std::string base = ResolvePath(prefix);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", long(getpid()), s_Counter++);
        const std::string name = base + suffix;
        // O_EXCL makes the existence check and the creation one step, so two callers cannot get
        // the same file. A taken name moves on to the next number, while other errors end the
        // attempts.
        const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        std::FILE* file = fdopen(descriptor, "wb");
        if (!file)
        {
            // close and unlink may overwrite errno, so the cause is saved. The empty file is
            // removed because the caller never learns its name.
            const int error = errno;
            close(descriptor);
            unlink(name.c_str());
            errno = error;
            return nullptr;
        }
        created = name;
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

bool TryLockFile(std::FILE* file)
{
    return file && flock(fileno(file), LOCK_EX | LOCK_NB) == 0;
}

bool TruncateFile(std::FILE* file)
{
    // Flushing first keeps buffered data from landing in the file after the cut.
    if (!file || std::fflush(file) != 0 || ftruncate(fileno(file), 0) != 0)
        return false;
    // ftruncate leaves the position alone; without the seek the next write could leave a gap of
    // zeros before it.
    return fseeko(file, 0, SEEK_SET) == 0;
}

std::int64_t GetFileLength(std::FILE* file)
{
    if (!file)
        return -1;
    off_t position = ftello(file);
    if (position < 0)
        return -1;
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    off_t length = ftello(file);
    // The position is restored before the length is checked, so a failed ftello does not leave the
    // file at its end.
    if (fseeko(file, position, SEEK_SET) != 0)
        return -1;
    return length < 0 ? -1 : static_cast<std::int64_t>(length);
}

std::size_t ReadFile(std::FILE* file, void* buffer, std::size_t size)
{
    if (!file || !buffer || size == 0)
        return 0;
    return std::fread(buffer, 1, size, file);
}

bool WriteFile(std::FILE* file, const void* buffer, std::size_t size)
{
    if (!file)
        return false;
    // Nothing to write counts as success, even with a null buffer.
    if (size == 0)
        return true;
    if (!buffer)
        return false;
    return std::fwrite(buffer, 1, size, file) == size;
}

bool GetFileInfo(const char* path, FileInfo& info)
{
    if (!path)
        return false;
    // Filled separately so that the caller's info stays untouched on failure.
    FileInfo result;
    if (!FillInfo(ResolvePath(path), result))
        return false;
    info = result;
    return true;
}

bool PathExists(const char* path)
{
    FileInfo info;
    return GetFileInfo(path, info);
}

bool IsFolder(const char* path)
{
    FileInfo info;
    return GetFileInfo(path, info) && info.isFolder;
}

// The target is resolved too, so renaming to "save.dat" replaces an existing "Save.dat" rather
// than adding a second file beside it.
bool RenameFile(const char* from, const char* to)
{
    if (!from || !to)
        return false;
    return std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0;
}

bool RemoveFile(const char* path)
{
    if (!path)
        return false;
    return unlink(ResolvePath(path).c_str()) == 0;
}

bool MakeFolder(const char* path)
{
    if (!path || !*path)
        return false;
    std::string resolved = ResolvePath(path);
    if (mkdir(resolved.c_str(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // EEXIST also comes up for a plain file, so the type decides.
    struct stat info;
    return stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates each level from the top down. Existing entries are passed over whatever their type; a
// file in the way makes the next mkdir or the final check fail.
bool MakeFolders(const char* path)
{
    if (!path || !*path)
        return false;
    std::string resolved = ResolvePath(path);
    std::string current = resolved[0] == '/' ? "/" : "";
    for (const std::string& part : SplitComponents(resolved))
    {
        current = Join(current, part);
        if (mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info;
    return stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFolder(const char* path)
{
    if (!path)
        return false;
    return rmdir(ResolvePath(path).c_str()) == 0;
}

bool MatchNamePattern(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    // FNM_NOESCAPE makes a backslash in the pattern an ordinary character.
    return fnmatch(ToMatchPattern(pattern).c_str(), name, FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

FolderSearch::~FolderSearch()
{
    Close();
}

bool FolderSearch::Open(const char* pattern)
{
    Close();
    if (!pattern)
        return false;
    std::string fixed = Normalize(pattern);
    std::size_t slash = fixed.rfind('/');
    std::string folder;
    std::string name;
    if (slash == std::string::npos)
    {
        name = fixed;
    }
    else
    {
        folder = slash == 0 ? "/" : fixed.substr(0, slash);
        name = fixed.substr(slash + 1);
    }
    folder = ResolvePath(folder.c_str());
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    m_Folder = dir;
    m_FolderPath = folder;
    m_NamePattern = ToMatchPattern(name);
    return true;
}

bool FolderSearch::Next(FolderEntry& entry)
{
    if (!m_Folder)
        return false;
    DIR* dir = static_cast<DIR*>(m_Folder);
    // The stream keeps its place between calls, so each call goes on after the last entry
    // returned.
    while (dirent* found = readdir(dir))
    {
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        if (fnmatch(m_NamePattern.c_str(), found->d_name, FNM_CASEFOLD | FNM_NOESCAPE) != 0)
            continue;
        FileInfo info;
        if (!FillInfo(Join(m_FolderPath, found->d_name), info))
            continue; // gone since the folder was read
        entry.name = found->d_name;
        entry.info = info;
        return true;
    }
    return false;
}

// Safe to repeat: Open calls it first and the destructor calls it last, whether or not a search is
// open.
void FolderSearch::Close()
{
    if (m_Folder)
    {
        closedir(static_cast<DIR*>(m_Folder));
        m_Folder = nullptr;
    }
    m_FolderPath.clear();
    m_NamePattern.clear();
}

} // namespace Platform
