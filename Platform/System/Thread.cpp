/*
 * Runs one std::function on a std::thread and keeps two flags about it, suspended and active,
 * under one mutex. Start sets both flags and launches the thread. The function parks itself in
 * WaitWhileSuspended until Resume clears the flag and signals the condition. Join, also run by the
 * destructor, resumes before it waits.
 */
#include "Platform/System/Thread.h"

#include <system_error>

namespace Platform
{

Thread::~Thread()
{
    Join();
}

// A thread whose function has returned stays joinable, so Join must come before another Start.
bool Thread::Start(std::function<void()> function, bool startSuspended)
{
    if (m_Thread.joinable() || !function)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_StateMutex);
        m_Suspended = startSuspended;
        // Set before the launch, since a short function could otherwise clear the flag first and
        // leave it stuck at true.
        m_Active = true;
    }
    try
    {
        m_Thread = std::thread([this, function = std::move(function)]() {
            function();
            std::lock_guard<std::mutex> guard(m_StateMutex);
            m_Active = false;
        });
    }
    catch (const std::system_error&)
    {
        std::lock_guard<std::mutex> guard(m_StateMutex);
        m_Active = false;
        m_Suspended = false;
        return false;
    }
    return true;
}

void Thread::Suspend()
{
    std::lock_guard<std::mutex> guard(m_StateMutex);
    m_Suspended = true;
}

void Thread::Resume()
{
    {
        std::lock_guard<std::mutex> guard(m_StateMutex);
        m_Suspended = false;
    }
    m_ResumeCondition.notify_all();
}

bool Thread::IsSuspended() const
{
    std::lock_guard<std::mutex> guard(m_StateMutex);
    return m_Suspended;
}

void Thread::WaitWhileSuspended()
{
    std::unique_lock<std::mutex> guard(m_StateMutex);
    // The predicate is rechecked after each wake-up, so a spurious one does not release the
    // thread.
    m_ResumeCondition.wait(guard, [this] { return !m_Suspended; });
}

bool Thread::IsActive() const
{
    std::lock_guard<std::mutex> guard(m_StateMutex);
    return m_Active;
}

void Thread::Join()
{
    if (!m_Thread.joinable())
        return;
    if (m_Thread.get_id() == std::this_thread::get_id())
    {
        // A thread cannot wait for itself; let it end on its own.
        m_Thread.detach();
        return;
    }
    Resume();
    m_Thread.join();
}

bool Thread::IsCurrentThread() const
{
    return m_Thread.joinable() && m_Thread.get_id() == std::this_thread::get_id();
}

} // namespace Platform
