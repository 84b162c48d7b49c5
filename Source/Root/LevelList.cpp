/*
 * Keeps one entry per level file and fills in its header later, with the work shared between the
 * calling threads and a background thread. Refresh builds the entries and marks them pending;
 * ThreadMain then parses one header per round, while a reader that finds work pending parses all
 * the rest before it answers. m_Lock guards the entries and the pending state, so ParsePending and
 * ParseHeader must be called with it held. The thread parses nothing until the first Run, which
 * from then on suspends or resumes it as m_bPending changes.
 */
#include "Root/LevelList.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLevelFile.h"
#include "Platform/System/FileSystem.h"

ALevelListManager* g_pLevelListManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ALevelListManager, AServerManagerTask, GIMBREL_FACTORY(ALevelListManager), 1, 150,
                          &g_pLevelListManager, nullptr)

namespace
{

const char kLevelFolder[] = "levels";
const int kMemoryGroupLevelList = 22;

const char* const kBaseLevels[] = {
    "map_baseracefig8a", "map_baserace01", "map_baseracep01", "map_basepuze00",
    "map_basepuze03",    "map_basepuzm04", "map_basepuzm06",
};

// Size and modification time of a loose level file; -1 size when it cannot
// be looked at (package entries are never looked at).
void ReadFileStamp(ALevelListEntry& entry)
{
    entry.m_Size = -1;
    entry.m_ModifiedTime = 0;
    entry.m_ModifiedNanoseconds = 0;
    // Packaged entries keep the default stamp, so two stamps of the same package entry compare
    // equal and Refresh keeps its header.
    if (entry.m_File.m_pEntry)
        return;
    char path[sizeof(kLevelFolder) + sizeof(entry.m_File.m_Name)];
    std::snprintf(path, sizeof(path), "%s/%s", kLevelFolder, entry.m_File.m_Name);
    Platform::FileInfo info;
    if (!Platform::GetFileInfo(path, info))
        return;
    entry.m_Size = info.size;
    entry.m_ModifiedTime = info.modifiedTime;
    entry.m_ModifiedNanoseconds = info.modifiedNanoseconds;
}

bool SameFile(const ALevelListEntry& entry, const AFileListEntry& file)
{
    // Loose files have a null m_pEntry, so a loose file and a packaged one of the same name count
    // as different files.
    return entry.m_File.m_pEntry == file.m_pEntry && std::strcmp(entry.m_File.m_Name, file.m_Name) == 0;
}

} // namespace

bool IsBaseLevel(const char* name)
{
    if (!name)
        return false;
    for (const char* base : kBaseLevels)
        if (std::strcmp(base, name) == 0)
            return true;
    return false;
}

bool IsBaseLevelHeader(const RMLevelHeader* header) { return IsBaseLevel(header ? header->Name.c_str() : ""); }

ALevelListManager::ALevelListManager()
    : AServerManagerTask(7500, false), m_Entries(EntryVector::allocator_type(Gimbrel::GetAllocator(kMemoryGroupLevelList))),
      m_bPending(true), m_bThreadRunning(true), m_bQuit(false), m_bNotStarted(true), m_ParseCount(0), m_bWake(false)
{
    g_pLevelListManager = this;
    // The list is filled before the thread starts, so the thread first sees a complete set of
    // entries.
    Refresh();
    if (!m_Thread.Start([this] { ThreadMain(); }))
        LogWarning("Failed to start the level list thread; headers are read on demand\n");
}

ALevelListManager::~ALevelListManager()
{
    {
        Platform::ScopedLock lock(m_Lock);
        // A suspended thread would never reach its quit check and Join would hang. Because m_Lock
        // is held here, the resumed thread cannot test m_bQuit before it is set.
        m_Thread.Resume();
        m_bQuit = true;
    }
    {
        std::lock_guard<std::mutex> pauseLock(m_PauseMutex);
        // Set under the mutex that Pause waits with, so the wake-up cannot fall between its test
        // of m_bWake and its sleep.
        m_bWake = true;
    }
    m_PauseCondition.notify_all();
    m_Thread.Join();

    for (ALevelListEntry* entry : m_Entries)
        DeleteEntry(entry);
    m_Entries.clear();
    g_XmlPileAllocator.ReleaseAll();
    g_pLevelListManager = nullptr;
}

void ALevelListManager::DeleteEntry(ALevelListEntry* entry)
{
    DestroyRMLevelHeader(entry->m_pHeader);
    delete entry;
}

void ALevelListManager::Refresh()
{
    Platform::ScopedLock lock(m_Lock);
    LogInfo("Refreshing level directory\n");
    // The old entries move aside; those matched below move back with their headers, and the rest
    // are deleted at the end.
    EntryVector previous(std::move(m_Entries));
    m_Entries = EntryVector(EntryVector::allocator_type(Gimbrel::GetAllocator(kMemoryGroupLevelList)));
    if (g_pFileManager)
    {
        // A copy: the file manager's list changes with its next listing.
        const std::vector<AFileListEntry> files = g_pFileManager->ListFiles(kLevelFolder, "*.rlvl", true);
        m_Entries.reserve(files.size());
        for (const AFileListEntry& file : files)
        {
            ALevelListEntry* taken = nullptr;
            for (ALevelListEntry*& old : previous)
            {
                if (!old || !SameFile(*old, file))
                    continue;
                ALevelListEntry stamp;
                stamp.m_File = file;
                ReadFileStamp(stamp);
                // A loose file saved again under the same name is read again.
                if (stamp.m_Size == old->m_Size && stamp.m_ModifiedTime == old->m_ModifiedTime &&
                    stamp.m_ModifiedNanoseconds == old->m_ModifiedNanoseconds)
                {
                    taken = old;
                    // Clearing the slot passes ownership to the new list, so the cleanup loop does
                    // not delete an entry still in use.
                    old = nullptr;
                }
                break;
            }
            if (!taken)
            {
                taken = new ALevelListEntry;
                if (!taken)
                    continue;
                taken->m_File = file;
                ReadFileStamp(*taken);
            }
            m_Entries.push_back(taken);
        }
    }
    // Headers of vanished or changed files are destroyed here, so a pointer from GetLevelInfo or
    // FindLevelInfo must not be kept across a Refresh.
    for (ALevelListEntry* old : previous)
        if (old)
            DeleteEntry(old);
    // Set even if every entry was kept; the next ParsePending then finds nothing to do and clears
    // it.
    m_bPending = true;
}

void ALevelListManager::ParseHeader(ALevelListEntry* entry)
{
    if (entry->m_bParsed)
        return;
    // The allocator is shared and is reset around each parse, so two parses must not overlap;
    // m_Lock ensures that between the threads here. The reader sits in its own scope so that it is
    // gone before the final reset.
    g_XmlPileAllocator.Reset();
    RMLevelHeader* header = nullptr;
    char* buffer = nullptr;
    std::int32_t size = 0;
    if (g_pFileManager && g_pFileManager->ReadListedFile(kLevelFolder, entry->m_File, &buffer, &size, false))
    {
        {
            Gimbrel::TXmlReader reader(&g_XmlPileAllocator);
            // The terminator counts, so that an empty file is reported too.
            if (reader.ParseNamed(buffer, size + 1, entry->m_File.m_Name))
            {
                header = ReadRMLevelHeader(&reader, entry->m_File.m_Name, Gimbrel::GetAllocator(kMemoryGroupLevelList));
            }
        }
        delete[] buffer;
    }
    entry->m_pHeader = header;
    // Also set when reading failed, so a bad file is tried once and keeps a null header until
    // Refresh replaces its entry.
    entry->m_bParsed = true;
    ++m_ParseCount;
    g_XmlPileAllocator.Reset();
}

void ALevelListManager::ParsePending(int count)
{
    int parsed = 0;
    for (ALevelListEntry* entry : m_Entries)
    {
        if (entry->m_bParsed)
            continue;
        // A negative count means no limit. With three unparsed entries and a count of 1, the first
        // two calls return here on meeting the next unparsed entry; the third parses the last one,
        // runs off the end of the list and clears m_bPending.
        if (count >= 0 && parsed >= count)
            return;
        ParseHeader(entry);
        ++parsed;
    }
    m_bPending = false;
}

void ALevelListManager::ThreadMain()
{
    for (;;)
    {
        m_Thread.WaitWhileSuspended();
        int pause = 100;
        {
            Platform::ScopedLock lock(m_Lock);
            if (m_bQuit)
                return;
            if (m_bPending && !m_bNotStarted)
            {
                ParsePending(1);
                pause = 50;
            }
        }
        // The pause comes after the lock is released, so readers can get in between headers: 50 ms
        // while parsing, 100 ms when idle.
        Pause(pause);
    }
}

void ALevelListManager::Pause(int milliseconds)
{
    std::unique_lock<std::mutex> pauseLock(m_PauseMutex);
    // The predicate covers spurious wake-ups and a signal sent before the wait began; in both
    // cases only m_bWake or the timeout ends the pause.
    m_PauseCondition.wait_for(pauseLock, std::chrono::milliseconds(milliseconds), [this] { return m_bWake; });
}

void ALevelListManager::Run(float)
{
    Platform::ScopedLock lock(m_Lock);
    m_bNotStarted = false;
    if (m_bPending && !m_bThreadRunning)
        m_Thread.Resume();
    else if (!m_bPending && m_bThreadRunning)
        m_Thread.Suspend();
    // Remembers the state last applied, so Suspend and Resume are called only on a change and stay
    // paired.
    m_bThreadRunning = m_bPending;
}

bool ALevelListManager::HasPendingParses()
{
    Platform::ScopedLock lock(m_Lock);
    return m_bPending;
}

void ALevelListManager::FinishPendingParses()
{
    Platform::ScopedLock lock(m_Lock);
    if (m_bPending)
        ParsePending(-1);
}

int ALevelListManager::GetLevelCount()
{
    Platform::ScopedLock lock(m_Lock);
    if (m_bPending)
        ParsePending(-1);
    return static_cast<int>(m_Entries.size());
}

const RMLevelHeader* ALevelListManager::GetLevelInfo(int index)
{
    Platform::ScopedLock lock(m_Lock);
    if (m_bPending)
        ParsePending(-1);
    if (index < 0 || index >= static_cast<int>(m_Entries.size()))
        return nullptr;
    // The entry still owns the header; the caller only borrows it.
    return m_Entries[index]->m_pHeader;
}

const RMLevelHeader* ALevelListManager::FindLevelInfo(const char* name)
{
    char fullName[256];
    std::snprintf(fullName, sizeof(fullName), "map_%s", name ? name : "");
    Platform::ScopedLock lock(m_Lock);
    if (m_bPending)
        ParsePending(-1);
    for (const ALevelListEntry* entry : m_Entries)
        if (entry->m_pHeader && entry->m_pHeader->Name == fullName)
            return entry->m_pHeader;
    return nullptr;
}

int ALevelListManager::GetParseCount()
{
    Platform::ScopedLock lock(m_Lock);
    return m_ParseCount;
}
