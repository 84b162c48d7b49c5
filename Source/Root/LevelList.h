// The level list: every level file ("levels/*.rlvl", loose and packaged)
// with its header (name and game types). Headers are parsed one at a time by
// a background thread while the game runs; every reader first finishes the
// parses still pending on its own thread, so its answers cover the whole
// list.
//
// Lock order: the level list's lock before the file manager's, never the
// reverse.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Platform/System/Thread.h"
#include "Root/FileManager.h"
#include "Root/Manager.h"

class RMLevelHeader;

struct ALevelListEntry
{
    bool m_bParsed = false;
    // Null until parsed, and null when the file could not be read.
    RMLevelHeader* m_pHeader = nullptr;
    AFileListEntry m_File{};
    // Size and modification time of a loose file when it was listed; a
    // later refresh keeps the header only while both are unchanged.
    std::int64_t m_Size = -1;
    std::int64_t m_ModifiedTime = 0;
    std::int64_t m_ModifiedNanoseconds = 0;
};

class ALevelListManager : public AServerManagerTask
{
    GIMBREL_CLASS(ALevelListManager)
public:
    ALevelListManager();
    ~ALevelListManager() override;

    // Suspends the thread while nothing is pending, resumes it otherwise.
    void Run(float dt) override;

    // Lists the folder again; entries of unchanged files keep their headers.
    void Refresh();
    bool HasPendingParses();
    // Parses every waiting entry on the calling thread.
    void FinishPendingParses();
    int GetLevelCount();
    // The header of entry index (0 <= index < count); null when its file
    // could not be read.
    const RMLevelHeader* GetLevelInfo(int index);
    // The header named "map_<name>" (compared exactly), or null.
    const RMLevelHeader* FindLevelInfo(const char* name);

    // Headers parsed so far (by either thread); for tests and benchmarks.
    int GetParseCount();
    // Whether the thread is suspended now.
    bool IsThreadSuspended() const { return m_Thread.IsSuspended(); }

private:
    using EntryVector = std::vector<ALevelListEntry*, Gimbrel::TStdAllocator<ALevelListEntry*>>;

    void ParseHeader(ALevelListEntry* entry);
    void ParsePending(int count);
    void ThreadMain();
    void DeleteEntry(ALevelListEntry* entry);
    // Waits for the pause unless shutdown signals first.
    void Pause(int milliseconds);

    EntryVector m_Entries;
    bool m_bPending;
    bool m_bThreadRunning;
    bool m_bQuit;
    bool m_bNotStarted;
    int m_ParseCount;

    Platform::CriticalSection m_Lock;
    Platform::Thread m_Thread;
    std::mutex m_PauseMutex;
    std::condition_variable m_PauseCondition;
    bool m_bWake;
};

// The built-in levels the level builder treats as read-only.
bool IsBaseLevel(const char* name);
bool IsBaseLevelHeader(const RMLevelHeader* header);

extern ALevelListManager* g_pLevelListManager;
