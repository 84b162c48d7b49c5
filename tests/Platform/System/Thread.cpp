/*
 * Checks the re-entrant lock and the thread wrapper with real threads. Results pass between
 * threads through atomics, and an outcome that depends on scheduling is polled with a time limit,
 * so a fault shows as a failed check and not as a hang in the polling. The thread functions
 * capture locals by reference, so each test joins its thread before those locals end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "Platform/System/System.h"
#include "Platform/System/Thread.h"

namespace
{

// Waits (up to about 5 s) until the condition holds.
template <typename Condition>
bool WaitFor(Condition condition)
{
    for (int i = 0; i < 500; ++i)
    {
        if (condition())
            return true;
        Platform::SleepMilliseconds(10);
    }
    // One more look after the last sleep, in case the condition came true during it.
    return condition();
}

} // namespace

TEST(CriticalSection, ReentersOnOwnThreadAndExcludesOthers)
{
    Platform::CriticalSection section;
    section.Enter();
    ASSERT_TRUE(section.TryEnter()); // re-entry by the owner
    {
        Platform::ScopedLock again(section);
        std::lock_guard<Platform::CriticalSection> standard(section);
    }

    std::atomic<int> otherGot{-1};
    Platform::Thread other;
    // Tried from a second thread because the owner would simply enter again. TryEnter gives up at
    // once where Enter would block and leave Join waiting. If the lock is taken, it is released on
    // the thread that took it.
    ASSERT_TRUE(other.Start([&] { otherGot = section.TryEnter() ? 1 : 0; if (otherGot) section.Leave(); }));
    other.Join();
    EXPECT_EQ(otherGot, 0);

    // Enter and TryEnter each count as one hold, and the two scoped locks have already undone
    // theirs. Two are left, and another thread gets in after both are given back.
    section.Leave();
    section.Leave();
    Platform::Thread after;
    ASSERT_TRUE(after.Start([&] { otherGot = section.TryEnter() ? 1 : 0; if (otherGot) section.Leave(); }));
    after.Join();
    EXPECT_EQ(otherGot, 1);
}

TEST(Thread, SuspendsAtItsWaitPointAndResumes)
{
    Platform::Thread thread;
    std::atomic<int> passes{0};
    std::atomic<bool> quit{false};
    // Started suspended: the function stops at its first WaitWhileSuspended, so passes must still
    // be 0 after 30 ms.
    ASSERT_TRUE(thread.Start(
        [&] {
            while (!quit)
            {
                thread.WaitWhileSuspended();
                ++passes;
                Platform::SleepMilliseconds(1);
            }
        },
        true));
    EXPECT_TRUE(thread.IsActive());
    EXPECT_TRUE(thread.IsSuspended());
    EXPECT_FALSE(thread.Start([] {})); // already started
    EXPECT_FALSE(thread.IsCurrentThread());

    Platform::SleepMilliseconds(30);
    EXPECT_EQ(passes, 0);

    thread.Resume();
    EXPECT_TRUE(WaitFor([&] { return passes > 0; }));

    // Suspend does not stop the thread where it stands; it may finish a pass before it reaches its
    // wait point. Hence the poll below compares two counts taken 20 ms apart, far longer than the
    // 1 ms sleep of a pass, and takes equal counts as parked.
    thread.Suspend();
    // Once parked, the count stops moving.
    int settled = -1;
    EXPECT_TRUE(WaitFor([&] {
        const int seen = passes;
        Platform::SleepMilliseconds(20);
        if (seen == passes)
        {
            settled = seen;
            return true;
        }
        return false;
    }));
    Platform::SleepMilliseconds(30);
    EXPECT_EQ(passes, settled);

    // Ending a suspended thread: Join resumes it first.
    quit = true;
    // The quit flag has to be set beforehand, or the resumed loop would go on and Join would not
    // return.
    thread.Join();
    EXPECT_FALSE(thread.IsActive());
}

TEST(Thread, ActiveUntilTheFunctionReturns)
{
    Platform::Thread thread;
    std::atomic<bool> release{false};
    ASSERT_TRUE(thread.Start([&] {
        while (!release)
            Platform::SleepMilliseconds(1);
    }));
    EXPECT_TRUE(thread.IsActive());
    release = true;
    // The thread turns inactive by itself when its function returns, before anyone joins it; Join
    // is still called to finish it off.
    EXPECT_TRUE(WaitFor([&] { return !thread.IsActive(); }));
    thread.Join();
}
