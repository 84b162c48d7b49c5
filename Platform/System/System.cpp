/*
 * Thin wrappers over Linux calls for paths, the current folder, time and sleeping. The ones that
 * fill a buffer leave it terminated whenever it has room, and report failure through their result.
 */
#include "Platform/System/System.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

namespace Platform
{

namespace
{

void ClearBuffer(char* buffer, std::size_t size)
{
    if (buffer && size > 0)
        buffer[0] = '\0';
}

} // namespace

// Text that does not fit is cut and reported: "a\bc" with size 4 gives "a/b" and false.
bool NormalizeSeparators(char* buffer, std::size_t size, const char* path)
{
    if (!buffer || size == 0)
        return false;
    if (!path)
        path = "";
    std::size_t i = 0;
    for (; path[i] != '\0' && i + 1 < size; ++i)
        buffer[i] = path[i] == '\\' ? '/' : path[i];
    buffer[i] = '\0';
    return path[i] == '\0';
}

bool GetExecutablePath(char* buffer, std::size_t size)
{
    ClearBuffer(buffer, size);
    if (!buffer || size == 0)
        return false;
    ssize_t length = readlink("/proc/self/exe", buffer, size);
    // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
    // incomplete and counts as failure.
    if (length < 0 || static_cast<std::size_t>(length) >= size)
    {
        buffer[0] = '\0';
        return false;
    }
    buffer[length] = '\0';
    return true;
}

bool GetCurrentFolder(char* buffer, std::size_t size)
{
    ClearBuffer(buffer, size);
    if (!buffer || size == 0)
        return false;
    if (!getcwd(buffer, size))
    {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

bool SetCurrentFolder(const char* path)
{
    if (!path)
        return false;
    std::string fixed(path);
    for (char& c : fixed)
        if (c == '\\')
            c = '/';
    return chdir(fixed.c_str()) == 0;
}

// The monotonic clock ignores changes to the calendar time, so only differences between two
// readings mean anything.
std::int64_t GetCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t GetCounterFrequency()
{
    return 1000000000;
}

void SleepMilliseconds(unsigned int milliseconds)
{
    timespec wait;
    wait.tv_sec = milliseconds / 1000;
    // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    // An interrupted sleep stores the time left in wait, so the retry sleeps only the remainder.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

} // namespace Platform
