// Process-level services: executable path, current folder, monotonic
// counter and sleeping.
//
// Every path given to this layer may use '\' as well as '/' as a folder
// separator; paths handed back always use '/'.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform
{

// Full path of the running executable (from /proc/self/exe), terminated and
// cut to size - 1 characters. False when it cannot be read or does not fit
// (the buffer then holds an empty text when size > 0).
bool GetExecutablePath(char* buffer, std::size_t size);

// The process's current folder, terminated. False when it does not fit or
// cannot be read (the buffer then holds an empty text when size > 0).
bool GetCurrentFolder(char* buffer, std::size_t size);

// Sets the process's current folder; true on success.
bool SetCurrentFolder(const char* path);

// Monotonic counter and its frequency in counts per second. The counter
// never goes backwards and is unaffected by changes to the calendar clock.
std::int64_t GetCounter();
std::int64_t GetCounterFrequency();

// Suspends the calling thread for at least the given time.
void SleepMilliseconds(unsigned int milliseconds);

// Copies path into buffer (size characters with terminator) with every '\'
// turned into '/'. False when the path does not fit (the copy is cut).
bool NormalizeSeparators(char* buffer, std::size_t size, const char* path);

} // namespace Platform
