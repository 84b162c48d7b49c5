// The file manager: every data file is read through it, a loose file in
// the game folder first, then the .pak packages, newest first.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/System/Thread.h"
#include "Root/Manager.h"

class AFilePackage;
class AFilePackageFolder;

// Loose files and package entries above this size are not read.
constexpr std::uint32_t kMaxFileSize = 52428800;
// The longest file name (without its folder) the file system allows; names
// are listed whole, and a package entry with a longer name is skipped.
constexpr std::size_t kMaxFileNameLength = 255;

// One directory entry of a package.
class AFilePackageEntry
{
public:
    char m_Name[kMaxFileNameLength + 1]; // lower case
    AFilePackageFolder* m_pFolder;
    std::uint64_t m_DirectoryPos;    // position in the zip directory
    std::uint64_t m_FileNumber;      // number of the entry in the directory
    std::uint64_t m_CompressedSize;
    std::uint64_t m_UncompressedSize;
};

// One folder of a package ("" for the archive's top level).
class AFilePackageFolder
{
public:
    AFilePackageFolder(AFilePackage* package, const std::string& name);
    ~AFilePackageFolder();

    AFilePackageEntry* FindEntry(const char* lowerName) const;

    std::string m_Name;
    AFilePackage* m_pPackage;
    std::map<std::string, AFilePackageEntry*> m_Files;
};

// One .pak file (a zip archive).
class AFilePackage
{
public:
    AFilePackage();
    ~AFilePackage();

    AFilePackage(const AFilePackage&) = delete;
    AFilePackage& operator=(const AFilePackage&) = delete;

    bool Load(const char* path);
    bool Open();
    void Close();
    bool IsOpen() const { return m_pZip != nullptr; }
    AFilePackageFolder* FindFolder(const char* name) const;
    AFilePackageEntry* FindEntry(const char* folder, const char* name) const;
    bool ReadEntry(AFilePackageEntry* entry, char** buffer, std::int32_t* size, bool pooled);
    std::int32_t GetEntryCount() const;

    std::string m_Path;
    std::vector<AFilePackageFolder*> m_Folders;
    void* m_pZip;                    // minizip handle, null while closed
};

// One result of AFileManager::ListFiles.
struct AFileListEntry
{
    char m_Name[kMaxFileNameLength + 1];
    AFilePackageEntry* m_pEntry;     // null for a loose file
};

class AFileManager : public ACommonManager
{
    GIMBREL_CLASS(AFileManager)

public:
    AFileManager();
    ~AFileManager() override;

    // Reads a whole file into a buffer followed by kXmlTextPadding zero
    // bytes (ready for the XML reader); size is the byte count without them. A pooled buffer goes back with ReleaseBuffer
    // and lives no longer than the manager; any other is freed by the
    // caller with delete[].
    bool ReadFile(const char* folder, const char* name, char** buffer, std::int32_t* size,
                  bool pooled);
    bool ReadFileWithExtension(const char* folder, const char* name, const char* extension,
                               char** buffer, std::int32_t* size, bool pooled);
    bool ReadLooseFile(const char* folder, const char* name, char** buffer, std::int32_t* size,
                       bool pooled);
    bool ReadListedFile(const char* folder, const AFileListEntry& entry, char** buffer,
                        std::int32_t* size, bool pooled);
    // Whether the loose file folder/name[.extension] exists; packages are
    // not searched.
    bool FindLooseFile(AFileListEntry& entry, const char* folder, const char* name,
                       const char* extension);
    bool LooseFileExists(AFileListEntry& entry, const char* folder, const char* name,
                         const char* extension)
    {
        return FindLooseFile(entry, folder, name, extension);
    }

    // Files of folder matching pattern (at most one '*'): loose files, then
    // the packages newest first; names unique without regard to case.
    const std::vector<AFileListEntry>& ListFiles(const char* folder, const char* pattern,
                                                 bool clear);

    char* GetBuffer(std::uint32_t size, bool pooled);
    void ReleaseBuffer(void* block);
    void ReleaseBuffer(void* block, std::int32_t) { ReleaseBuffer(block); }

    void LoadPackages();
    bool LoadPackage(const char* path);

    std::int32_t GetPackageCount() const { return static_cast<std::int32_t>(m_Packages.size()); }
    AFilePackage* GetPackage(std::int32_t index) const { return m_Packages[index]; }

private:
    struct TBufferRecord
    {
        char* m_pBlock;
        std::uint32_t m_Capacity;
    };

    void AddListEntry(const char* name, AFilePackageEntry* entry);
    bool MakeOpenPackage(AFilePackage* package);

    std::vector<AFilePackage*> m_Packages;
    AFilePackage* m_pOpenPackage;
    std::list<TBufferRecord> m_BuffersInUse;
    std::list<TBufferRecord> m_FreeBuffers;
    std::vector<AFileListEntry> m_FileList;
    std::unordered_set<std::string> m_FileListNames;  // lower-case names of m_FileList
    Platform::CriticalSection m_Lock;
};

extern AFileManager* g_pFileManager;
