// Threads and re-entrant locks.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Platform
{

// A re-entrant lock: the owning thread may enter it again; each Enter needs
// one Leave. Also usable with std::lock_guard / std::unique_lock.
class CriticalSection
{
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_Mutex.lock(); }
    bool TryEnter() { return m_Mutex.try_lock(); }
    void Leave() { m_Mutex.unlock(); }

    void lock() { m_Mutex.lock(); }
    bool try_lock() { return m_Mutex.try_lock(); }
    void unlock() { m_Mutex.unlock(); }

private:
    std::recursive_mutex m_Mutex;
};

// Holds a critical section for the lifetime of the object.
class ScopedLock
{
public:
    explicit ScopedLock(CriticalSection& section) : m_Section(section) { m_Section.Enter(); }
    ~ScopedLock() { m_Section.Leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& m_Section;
};

// A joinable thread with cooperative suspension.
//
// Suspend() only raises a flag: the thread's function stops at its next call
// of WaitWhileSuspended() and stays there until Resume(). So a suspended
// thread never sits inside a lock it took itself, as long as it calls
// WaitWhileSuspended() outside its locks.
class Thread
{
public:
    Thread() = default;
    ~Thread(); // joins a thread that is still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the function on a new thread; when startSuspended is set, the
    // first WaitWhileSuspended() call blocks until Resume(). False when a
    // thread is already started or cannot be created.
    bool Start(std::function<void()> function, bool startSuspended = false);

    void Suspend();
    void Resume();
    bool IsSuspended() const;

    // Called by the thread's own function at points where it may stop.
    // Returns at once when not suspended.
    void WaitWhileSuspended();

    // True from Start until the function has returned.
    bool IsActive() const;

    // Waits for the function to return (resuming the thread first, so that a
    // suspended thread can finish). Nothing when no thread was started.
    void Join();

    // True when called from the thread this object runs.
    bool IsCurrentThread() const;

private:
    std::thread m_Thread;
    mutable std::mutex m_StateMutex;
    std::condition_variable m_ResumeCondition;
    bool m_Suspended = false;
    bool m_Active = false;
};

} // namespace Platform
