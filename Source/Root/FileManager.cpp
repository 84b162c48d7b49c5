/*
 * Finds files by folder and name and reads them whole into memory, trying loose files on disk
 * first and then the zip packages from the newest to the oldest. Loading a package builds an index
 * of folders and entries that outlasts its zip handle; the manager keeps at most one package open
 * and switches when an entry of another is read. Contents land in zero-padded buffers, either
 * plain arrays or blocks of a pool that callers hand back with ReleaseBuffer. One lock guards the
 * open package, the shared listing and the pool; the methods nest it, so it must allow the same
 * thread to take it again.
 */
#include "Root/FileManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <unzip.h>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Platform/System/FileSystem.h"

namespace
{

constexpr std::int32_t kFileGroup = 22;
// Both name arrays hold the longest listed name plus its terminator, so a name that passes
// FitsListing is copied whole by the snprintf calls below.
static_assert(sizeof(AFilePackageEntry::m_Name) == kMaxFileNameLength + 1);
static_assert(sizeof(AFileListEntry::m_Name) == kMaxFileNameLength + 1);
// A folder below the game folder, a separator and a file name, each whole.
constexpr std::size_t kMaxPathLength = 2 * kMaxFileNameLength + 1;

unzFile Zip(void* handle)
{
    return static_cast<unzFile>(handle);
}

// Lower case with '/' separators, as package names are kept.
std::string PackageKey(const char* text)
{
    // Null becomes an empty key, which is also the name under which files outside any folder are
    // kept.
    std::string key = text ? text : "";
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can hold.
    for (char& c : key)
        c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Splits a lower-case path at its last separator into folder and name.
void SplitPackagePath(const std::string& path, std::string& folder, std::string& name)
{
    // "data/gui/a.xml" gives "data/gui" and "a.xml", and "a.xml" gives an empty folder.
    // "data/gui/" gives an empty name, by which Load recognises folder records.
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a name fits a listing whole; a longer one is logged, never cut
// (a cut name would read another file or none).
bool FitsListing(const char* name)
{
    if (std::strlen(name) <= kMaxFileNameLength)
        return true;
    LogWarning("File name '%s' is too long to list\n", name);
    return false;
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    return Gimbrel::CompareNoCase(a.c_str(), b.c_str()) < 0;
}

// Joins folder and name into buffer; false (logged) when it does not fit.
bool JoinPath(char* buffer, std::size_t size, const char* folder, const char* name)
{
    const int length = folder && *folder ? std::snprintf(buffer, size, "%s/%s", folder, name)
                                         : std::snprintf(buffer, size, "%s", name);
    // snprintf returns the length the whole text needs without its terminator, so a result equal
    // to the size is already a cut: ten characters do not fit a ten-byte buffer.
    if (length < 0 || std::size_t(length) >= size)
    {
        LogWarning("Path '%s/%s' is too long\n", folder ? folder : "", name);
        return false;
    }
    return true;
}

} // namespace

AFileManager* g_pFileManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AFileManager, ACommonManager, GIMBREL_FACTORY(AFileManager), 1, 4000,
                          &g_pFileManager, nullptr)

// ---------------------------------------------------------------------------
// Packages

AFilePackageFolder::AFilePackageFolder(AFilePackage* package, const std::string& name)
    : m_Name(name), m_pPackage(package)
{
}

// The folder owns its entries, so pointers from FindEntry or a file listing are valid only as long
// as the package lives.
AFilePackageFolder::~AFilePackageFolder()
{
    for (auto& file : m_Files)
        delete file.second;
}

// The lookup is exact, so the caller must pass the name already in lower case, as PackageKey makes
// it.
AFilePackageEntry* AFilePackageFolder::FindEntry(const char* lowerName) const
{
    const auto found = m_Files.find(lowerName);
    return found == m_Files.end() ? nullptr : found->second;
}

AFilePackage::AFilePackage() : m_pZip(nullptr) {}

AFilePackage::~AFilePackage()
{
    Close();
    for (AFilePackageFolder* folder : m_Folders)
        delete folder;
}

// Opening an open package keeps its handle and succeeds, so callers need not ask for the state
// first.
bool AFilePackage::Open()
{
    if (!m_pZip)
        m_pZip = unzOpen64(m_Path.c_str());
    return m_pZip != nullptr;
}

// Only the handle goes; the index stays, so lookups still work on a closed package. Clearing the
// pointer makes a second Close harmless and lets Open start afresh.
void AFilePackage::Close()
{
    if (m_pZip)
        unzClose(Zip(m_pZip));
    m_pZip = nullptr;
}

AFilePackageFolder* AFilePackage::FindFolder(const char* name) const
{
    for (AFilePackageFolder* folder : m_Folders)
        if (Gimbrel::CompareNoCase(folder->m_Name.c_str(), name) == 0)
            return folder;
    return nullptr;
}

AFilePackageEntry* AFilePackage::FindEntry(const char* folder, const char* name) const
{
    std::string folderKey, nameKey;
    // The name may carry folders of its own: "data" with "gui/a.xml" is joined and split again
    // into "data/gui" and "a.xml". The joined temporary lives until the end of the whole
    // expression, long enough for PackageKey to copy it.
    SplitPackagePath(PackageKey(folder && *folder ? (std::string(folder) + "/" + name).c_str() : name),
                     folderKey, nameKey);
    const AFilePackageFolder* found = FindFolder(folderKey.c_str());
    return found ? found->FindEntry(nameKey.c_str()) : nullptr;
}

std::int32_t AFilePackage::GetEntryCount() const
{
    std::size_t count = 0;
    for (const AFilePackageFolder* folder : m_Folders)
        count += folder->m_Files.size();
    return std::int32_t(count);
}

// Indexes every readable record and leaves the package open on success. A zip without files still
// counts as loaded; only a failed open returns false.
bool AFilePackage::Load(const char* path)
{
    m_Path = path;
    if (!Open())
        return false;
    unzFile zip = Zip(m_pZip);

    int added = 0;
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip))
    {
        char name[501];
        unz_file_info64 info;
        unz64_file_pos position;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos64(zip, &position) != UNZ_OK)
        {
            LogError("Zip file entry in '%s' failed to load\n", m_Path.c_str());
            // The loop's own step still moves on to the next record, so one bad record does not
            // end the load.
            continue;
        }
        // The library ends the name itself only when there is room left, so the terminator is set
        // here, at index 500 at most, the last byte of the array.
        name[info.size_filename < sizeof name - 1 ? info.size_filename : sizeof name - 1] = 0;

        std::string folderName, fileName;
        SplitPackagePath(PackageKey(name), folderName, fileName);
        if (fileName.empty())
            continue; // a folder record
        if (!FitsListing(fileName.c_str()))
            continue;

        // Folders are kept flat under their full path, so "data" and "data/gui" are two unrelated
        // items, each made when its first file turns up.
        AFilePackageFolder* folder = FindFolder(folderName.c_str());
        if (!folder)
        {
            folder = new AFilePackageFolder(this, folderName);
            m_Folders.push_back(folder);
        }
        // The map makes a null slot for a new name, which tells a new file from a repeated one. A
        // repeat reuses the entry, so the last record in the zip wins and is not counted again:
        // "A.txt", "b.txt" and "a.txt" in one folder add two files.
        AFilePackageEntry*& slot = folder->m_Files[fileName];
        if (slot)
            LogWarning("Overwriting entry '%s'\n", slot->m_Name);
        else
        {
            slot = new AFilePackageEntry();
            std::snprintf(slot->m_Name, sizeof slot->m_Name, "%s", fileName.c_str());
            slot->m_pFolder = folder;
            ++added;
        }
        // The stored position lets ReadEntry jump straight to the record without searching the zip
        // by name.
        slot->m_DirectoryPos = position.pos_in_zip_directory;
        slot->m_FileNumber = position.num_of_file;
        slot->m_CompressedSize = info.compressed_size;
        slot->m_UncompressedSize = info.uncompressed_size;
    }
    LogInfo("Loaded '%s' with %i files\n", m_Path.c_str(), added);
    return true;
}

bool AFilePackage::ReadEntry(AFilePackageEntry* entry, char** buffer, std::int32_t* size,
                             bool pooled)
{
    // The package must be open, which callers ensure through MakeOpenPackage while they hold the
    // manager's lock.
    unzFile zip = Zip(m_pZip);
    unz64_file_pos position = {entry->m_DirectoryPos, entry->m_FileNumber};
    // The sizes come from the file: anything above the limit is refused
    // before a buffer is sized from it.
    if (!zip || entry->m_UncompressedSize > kMaxFileSize ||
        unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
    {
        LogWarning("Failed to read file '%s'\n", entry->m_Name);
        return false;
    }

    // The limit checked above keeps the narrowing from losing any part of the size.
    const std::uint32_t wanted = std::uint32_t(entry->m_UncompressedSize);
    char* block = g_pFileManager->GetBuffer(wanted + Gimbrel::kXmlTextPadding, pooled);
    if (!block)
    {
        unzCloseCurrentFile(zip);
        LogWarning("Failed to read file '%s'\n", entry->m_Name);
        return false;
    }
    std::uint32_t count = 0;
    if (wanted > 0)
    {
        const int read = unzReadCurrentFile(zip, block, wanted);
        // A negative result is an error and counts as no bytes. A short read is logged but still
        // returned: 60 of 100 bytes give a size of 60, with the zeros starting at byte 60.
        count = read > 0 ? std::uint32_t(read) : 0;
        if (count < wanted)
            LogWarning("Failed to read full size for '%s'\n", entry->m_Name);
    }
    std::memset(block + count, 0, Gimbrel::kXmlTextPadding);
    unzCloseCurrentFile(zip);
    *buffer = block;
    *size = std::int32_t(count);
    return true;
}

// ---------------------------------------------------------------------------
// File manager

AFileManager::AFileManager() : m_pOpenPackage(nullptr)
{
    g_pFileManager = this;
    // Set before LoadPackages, which opens the first zip files.
    SetZipAllocator(Gimbrel::GetAllocator(kFileGroup));
    LoadPackages();
}

AFileManager::~AFileManager()
{
    if (m_pOpenPackage)
        m_pOpenPackage->Close();
    m_pOpenPackage = nullptr;
    for (AFilePackage* package : m_Packages)
        delete package;
    m_Packages.clear();
    // The pool owns its blocks, handed back or not: none outlives it.
    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kFileGroup);
    for (std::list<TBufferRecord>* records : {&m_FreeBuffers, &m_BuffersInUse})
    {
        // Pooled blocks that callers still hold become invalid here; unpooled ones are not
        // recorded and stay with their owners.
        for (TBufferRecord& record : *records)
            allocator->Free(record.m_pBlock);
        records->clear();
    }
    // Cleared only when it still names this object, so a manager created later keeps its
    // registration.
    if (g_pFileManager == this)
        g_pFileManager = nullptr;
}

void AFileManager::LoadPackages()
{
    // The folder search has no order of its own: load in name order so
    // that which package is newest does not depend on the file system.
    std::vector<std::string> paths;
    Gimbrel::FileFinder finder;
    while (finder.Next("*.pak"))
        if (!finder.IsFolder())
            paths.push_back(finder.GetName());
    // "b.pak" and "A.pak" load as A, then b, so b is the newest and its files are found before
    // those of A.
    std::sort(paths.begin(), paths.end(), LessNoCase);
    for (const std::string& path : paths)
        LoadPackage(path.c_str());
}

bool AFileManager::LoadPackage(const char* path)
{
    Platform::ScopedLock lock(m_Lock);
    // The previous package is closed first because Load opens the new one, and only one handle is
    // kept open.
    if (m_pOpenPackage)
        m_pOpenPackage->Close();
    m_pOpenPackage = nullptr;

    AFilePackage* package = new AFilePackage();
    if (!package->Load(path))
    {
        LogWarning("Failed to load package '%s'\n", path);
        delete package;
        return false;
    }
    // The end of the vector is the newest package; the searches below walk it backwards for that
    // reason.
    m_Packages.push_back(package);
    m_pOpenPackage = package;
    return true;
}

// The caller must hold the lock until it has finished reading, since another thread could
// otherwise switch the package in between.
bool AFileManager::MakeOpenPackage(AFilePackage* package)
{
    if (m_pOpenPackage != package)
    {
        if (m_pOpenPackage)
            m_pOpenPackage->Close();
        m_pOpenPackage = package;
    }
    if (package->Open())
        return true;
    // Forgotten on failure, so that the member does not name a package without a handle; a later
    // call tries to open it again.
    m_pOpenPackage = nullptr;
    return false;
}

bool AFileManager::ReadLooseFile(const char* folder, const char* name, char** buffer,
                                 std::int32_t* size, bool pooled)
{
    if (!name || !buffer || !size)
        return false;
    Platform::ScopedLock lock(m_Lock);
    char path[kMaxPathLength + 1];
    if (!JoinPath(path, sizeof path, folder, name))
        return false;
    std::FILE* file = Platform::OpenFile(path, "rb");
    if (!file)
    {
        // A missing file is an answer; any other failure is told with its reason.
        if (errno != ENOENT && errno != ENOTDIR)
            LogWarning("Failed to open '%s': %s\n", path, std::strerror(errno));
        return false;
    }

    const std::int64_t length = Platform::GetFileLength(file);
    char* block = nullptr;
    std::size_t count = 0;
    // An empty file, a failed length query and a file above the limit all take the other branch
    // and succeed with size 0 and a buffer of padding only. ReadFile then stops there and does not
    // look into the packages.
    if (length >= 1 && length <= std::int64_t(kMaxFileSize))
    {
        block = GetBuffer(std::uint32_t(length) + Gimbrel::kXmlTextPadding, pooled);
        if (block)
        {
            count = Platform::ReadFile(file, block, std::size_t(length));
            if (count < std::size_t(length))
                LogWarning("Failed to read entire file block for '%s'\n", name);
        }
    }
    else
    {
        if (length > std::int64_t(kMaxFileSize))
            LogWarning("File '%s' is larger than %u bytes and reads as empty\n", path, kMaxFileSize);
        block = GetBuffer(Gimbrel::kXmlTextPadding, pooled);
    }
    // Closed before the block is tested, so that a failed allocation does not leave the file open.
    Platform::CloseFile(file);
    if (!block)
    {
        LogWarning("Failed to read file '%s'\n", name);
        return false;
    }
    std::memset(block + count, 0, Gimbrel::kXmlTextPadding);
    *buffer = block;
    *size = std::int32_t(count);
    return true;
}

bool AFileManager::ReadFile(const char* folder, const char* name, char** buffer, std::int32_t* size,
                            bool pooled)
{
    if (!name || !buffer || !size)
        return false;
    if (ReadLooseFile(folder, name, buffer, size, pooled))
        return true;

    Platform::ScopedLock lock(m_Lock);
    // Counts down from the last index to 0 and does not run at all without packages; the test
    // comes before the decrement, so the unsigned index is never used below 0.
    for (std::size_t i = m_Packages.size(); i-- > 0;)
    {
        AFilePackage* package = m_Packages[i];
        AFilePackageEntry* entry = package->FindEntry(folder, name);
        if (!entry || !MakeOpenPackage(package))
            continue;
        // A package that cannot be opened or read does not end the search; an older one with the
        // same file may still answer.
        if (package->ReadEntry(entry, buffer, size, pooled))
            return true;
    }
    return false;
}

bool AFileManager::ReadFileWithExtension(const char* folder, const char* name,
                                         const char* extension, char** buffer, std::int32_t* size,
                                         bool pooled)
{
    if (!name)
        return false;
    char fileName[100];
    // "menu" and "xml" give "menu.xml". The dot is written even without an extension, and the
    // joined name may have 99 characters at most.
    const int length = std::snprintf(fileName, sizeof fileName, "%s.%s", name, extension ? extension : "");
    if (length < 0 || std::size_t(length) >= sizeof fileName)
    {
        LogWarning("File name '%s.%s' is too long\n", name, extension ? extension : "");
        return false;
    }
    return ReadFile(folder, fileName, buffer, size, pooled);
}

bool AFileManager::ReadListedFile(const char* folder, const AFileListEntry& entry, char** buffer,
                                  std::int32_t* size, bool pooled)
{
    // A null package entry marks a loose file. The record holds no folder, so the caller must pass
    // the one it was listed from; for a package entry the folder is ignored and no other package
    // is tried.
    if (!entry.m_pEntry)
        return ReadLooseFile(folder, entry.m_Name, buffer, size, pooled);
    Platform::ScopedLock lock(m_Lock);
    AFilePackage* package = entry.m_pEntry->m_pFolder->m_pPackage;
    return MakeOpenPackage(package) && package->ReadEntry(entry.m_pEntry, buffer, size, pooled);
}

bool AFileManager::FindLooseFile(AFileListEntry& entry, const char* folder, const char* name,
                                 const char* extension)
{
    if (!name)
        return false;
    Platform::ScopedLock lock(m_Lock);
    char fileName[kMaxPathLength + 1];
    const int length = extension && *extension
                           ? std::snprintf(fileName, sizeof fileName, "%s.%s", name, extension)
                           : std::snprintf(fileName, sizeof fileName, "%s", name);
    char path[kMaxPathLength + 1];
    if (length < 0 || std::size_t(length) >= sizeof fileName ||
        !JoinPath(path, sizeof path, folder, fileName))
        return false;
    if (!FitsListing(name))
        return false;
    Platform::FileInfo info;
    if (!Platform::GetFileInfo(path, info) || info.isFolder)
        return false;
    // The extension serves only to find the file on disk; the record keeps the name as it was
    // passed in. On every failure above, the caller's entry is left unchanged.
    std::snprintf(entry.m_Name, sizeof entry.m_Name, "%s", name);
    entry.m_pEntry = nullptr;
    return true;
}

void AFileManager::AddListEntry(const char* name, AFilePackageEntry* entry)
{
    if (!FitsListing(name))
        return;
    AFileListEntry record;
    std::snprintf(record.m_Name, sizeof record.m_Name, "%s", name);
    record.m_pEntry = entry;
    // The first record of a name wins, regardless of case, so the order in which ListFiles adds
    // them decides which source is read.
    if (!m_FileListNames.insert(PackageKey(record.m_Name)).second)
        return;
    m_FileList.push_back(record);
}

// The result is the manager's own list, which the next call changes, so a caller that needs it
// longer must copy it.
const std::vector<AFileListEntry>& AFileManager::ListFiles(const char* folder, const char* pattern,
                                                           bool clear)
{
    Platform::ScopedLock lock(m_Lock);
    // Without clearing, calls add up: the names of several folders form one list, and a name found
    // in two of them appears once, from the earlier call.
    if (clear)
    {
        m_FileList.clear();
        m_FileListNames.clear();
    }
    if (!pattern)
        return m_FileList;

    // "unit_*.xml" splits into the start "unit_" and the end ".xml" at the first star, for
    // matching package names below.
    const char* star = std::strchr(pattern, '*');
    const std::string before = star ? std::string(pattern, star) : std::string(pattern);
    const std::string after = star ? std::string(star + 1) : std::string();

    // Loose files, in name order (the folder search has no order of its own).
    char search[kMaxPathLength + 1];
    if (JoinPath(search, sizeof search, folder, pattern))
    {
        std::vector<std::string> names;
        Gimbrel::FileFinder finder;
        while (finder.Next(search))
            if (!finder.IsFolder())
                names.push_back(finder.GetName());
        std::sort(names.begin(), names.end(), LessNoCase);
        for (const std::string& name : names)
            AddListEntry(name.c_str(), nullptr);
    }

    // Package entries, newest package first.
    const std::string folderKey = PackageKey(folder);
    // The same order as in ReadFile, so a listed name refers to the newest package that has it.
    for (std::size_t i = m_Packages.size(); i-- > 0;)
    {
        const AFilePackageFolder* found = m_Packages[i]->FindFolder(folderKey.c_str());
        if (!found)
            continue;
        for (const auto& file : found->m_Files)
        {
            const char* name = file.second->m_Name;
            const std::size_t length = std::strlen(name);
            // Without this test the tail pointer computed below could lie before the name: "ab"
            // against the end ".xml" would start at 2 - 4.
            if (length < before.size() || length < after.size())
                continue;
            // For "unit_tank.xml" the first 5 characters are compared with "unit_", and the tail
            // from 13 - 4 = 9 with ".xml".
            if (Gimbrel::CompareNoCase(name, before.c_str(), before.size()) != 0 ||
                Gimbrel::CompareNoCase(name + length - after.size(), after.c_str()) != 0)
                continue;
            AddListEntry(name, file.second);
        }
    }
    return m_FileList;
}

char* AFileManager::GetBuffer(std::uint32_t size, bool pooled)
{
    // An unpooled buffer belongs to the caller, who must free it with delete[]; ReleaseBuffer does
    // not find it and ignores it.
    if (!pooled)
        return new (std::nothrow) char[size];

    Platform::ScopedLock lock(m_Lock);
    auto chosen = m_FreeBuffers.end();
    auto largest = m_FreeBuffers.end();
    for (auto it = m_FreeBuffers.begin(); it != m_FreeBuffers.end(); ++it)
    {
        // The first free block that is large enough is taken, not the best fit; the largest is
        // remembered only in case none is.
        if (it->m_Capacity >= size)
        {
            chosen = it;
            break;
        }
        if (largest == m_FreeBuffers.end() || it->m_Capacity > largest->m_Capacity)
            largest = it;
    }
    if (chosen == m_FreeBuffers.end())
        chosen = largest;

    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kFileGroup);
    // Small requests are rounded up so that their blocks can be reused: 300 bytes get a block of
    // 1024.
    const std::uint32_t capacity = std::max<std::uint32_t>(size, 1024);
    if (chosen != m_FreeBuffers.end())
    {
        // With free blocks of 1024 and 4096, a request for 5000 replaces the 4096 one instead of
        // adding a third. The new block is allocated before the old is freed, so a failure leaves
        // the free record intact.
        if (chosen->m_Capacity < size)
        {
            char* block = static_cast<char*>(allocator->Allocate(capacity));
            if (!block)
                return nullptr;
            allocator->Free(chosen->m_pBlock);
            chosen->m_pBlock = block;
            chosen->m_Capacity = capacity;
        }
        // The splice moves the record itself to the end of the other list without a copy, so
        // back() is the chosen one.
        m_BuffersInUse.splice(m_BuffersInUse.end(), m_FreeBuffers, chosen);
        return m_BuffersInUse.back().m_pBlock;
    }

    char* block = static_cast<char*>(allocator->Allocate(capacity));
    if (!block)
        return nullptr;
    m_BuffersInUse.push_back({block, capacity});
    return block;
}

// Keeps the block for reuse rather than freeing it. Null, and a block that is not in use in the
// pool, are ignored.
void AFileManager::ReleaseBuffer(void* block)
{
    if (!block)
        return;
    Platform::ScopedLock lock(m_Lock);
    for (auto it = m_BuffersInUse.begin(); it != m_BuffersInUse.end(); ++it)
        if (it->m_pBlock == block)
        {
            m_FreeBuffers.splice(m_FreeBuffers.end(), m_BuffersInUse, it);
            // The loop must end here: after the splice the iterator belongs to the free list and
            // would never meet the end it is compared with.
            return;
        }
}
