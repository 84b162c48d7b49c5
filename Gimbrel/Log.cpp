#include "Gimbrel/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

TLogWriter g_pLogWriter = WriteLogMessage;
TLogFlush g_pLogFlush = FlushLogFile;
bool g_bLogAutoFlush = false;
TCriticalErrorHandler g_pCriticalErrorHandler = nullptr;

namespace
{

constexpr std::size_t kLogFileNameSize = 128;
constexpr std::size_t kMessageSize = 512;
constexpr std::size_t kCriticalTextSize = 256;
constexpr std::size_t kFatalTextSize = 100;

char g_LogFileName[kLogFileNameSize] = "";
std::FILE* g_pLogFile = nullptr;

const char* g_pCriticalFile = nullptr;
int32_t g_iCriticalLine = -1;
char g_CriticalText[kCriticalTextSize] = "";

// The main thread and the level-list thread both log. Never destroyed, so
// static destructors can still log at exit.
std::recursive_mutex& LogLock()
{
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

// The first thread on the fatal path holds this until the process ends.
constinit std::mutex g_FatalLock;
// How deep the current thread is in the fatal path.
thread_local int t_FatalDepth = 0;
// A handler may fail once more while it runs (it tells that case apart
// itself); a failure deeper than that ends the process at once.
constexpr int kMaxFatalDepth = 2;

struct TLogExitFlush
{
    ~TLogExitFlush()
    {
        if (g_pLogFlush)
            g_pLogFlush();
    }
} s_LogExitFlush;

void LogAtLevel(int level, const char* format, va_list args)
{
    if (g_pLogWriter)
        g_pLogWriter(level, format, args);
    if ((level >= LOG_LEVEL_ERROR || g_bLogAutoFlush) && g_pLogFlush)
        g_pLogFlush();
}

void CallWriter(int level, const char* format, ...) GIMBREL_PRINTF(2, 3);
void CallWriter(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_pLogWriter(level, format, args);
    va_end(args);
}

[[noreturn]] void EndProcess()
{
    if (g_pLogFlush)
        g_pLogFlush();
    std::fflush(nullptr);
    std::_Exit(1);
}

// Only one thread runs the fatal path; another thread waits for the first
// to end the process. The same thread failing again inside the path runs it
// once more, so that the handler sees the second failure; a third ends the
// process at once.
void EnterFatalPath()
{
    if (t_FatalDepth >= kMaxFatalDepth)
        EndProcess();
    if (t_FatalDepth++ == 0)
        g_FatalLock.lock();
}

[[noreturn]] void RunFatalPath(const char* text)
{
    char shortText[kFatalTextSize];
    std::snprintf(shortText, sizeof(shortText), "%s", text ? text : "");

    if (g_pLogWriter)
        CallWriter(LOG_LEVEL_FATAL, "%s", shortText);
    if (g_pLogFlush)
        g_pLogFlush();
    LogError("Ready to quit");
    if (g_pCriticalErrorHandler)
    {
        LogError("Passing to handler");
        g_pCriticalErrorHandler(shortText);
        LogError("Finished Passing to handler");
    }
    LogError("Exiting");
    EndProcess();
}

} // namespace

void LogMessageV(int level, const char* format, va_list args)
{
    LogAtLevel(level, format, args);
}

#define GIMBREL_LOG_AT(level)                                                                      \
    va_list args;                                                                                  \
    va_start(args, format);                                                                        \
    LogAtLevel(level, format, args);                                                               \
    va_end(args)

void LogInfo(const char* format, ...)
{
    GIMBREL_LOG_AT(LOG_LEVEL_INFO);
}

void LogWarning(const char* format, ...)
{
    GIMBREL_LOG_AT(LOG_LEVEL_WARNING);
}

void LogError(const char* format, ...)
{
    GIMBREL_LOG_AT(LOG_LEVEL_ERROR);
}

void LogInfoIf(bool condition, const char* format, ...)
{
    if (!condition)
        return;
    GIMBREL_LOG_AT(LOG_LEVEL_INFO);
}

void LogWarningIf(bool condition, const char* format, ...)
{
    if (!condition)
        return;
    GIMBREL_LOG_AT(LOG_LEVEL_WARNING);
}

void SetLogFileName(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (g_pLogFile)
    {
        std::fclose(g_pLogFile);
        g_pLogFile = nullptr;
    }
    std::snprintf(g_LogFileName, sizeof(g_LogFileName), "%s", name ? name : "");
}

void SetLogAutoFlush(bool on)
{
    g_bLogAutoFlush = on;
}

void FlushLogFile()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (g_pLogFile)
        std::fflush(g_pLogFile);
}

void WriteLogMessage(int, const char* format, va_list args)
{
    // One byte more than the message for the closing newline.
    char text[kMessageSize + 1];
    if (std::vsnprintf(text, kMessageSize, format ? format : "", args) < 0)
        text[0] = '\0';
    std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n')
    {
        text[length++] = '\n';
        text[length] = '\0';
    }

    std::lock_guard<std::recursive_mutex> lock(LogLock());
    std::fwrite(text, 1, length, stderr);
    if (g_LogFileName[0] == '\0')
        return;
    if (!g_pLogFile)
    {
        g_pLogFile = std::fopen(g_LogFileName, "w");
        if (!g_pLogFile)
            return;
    }
    std::fwrite(text, 1, length, g_pLogFile);
}

void SetCriticalErrorHandler(TCriticalErrorHandler handler)
{
    g_pCriticalErrorHandler = handler;
}

void SetCriticalErrorLocation(const char* sourceFile, int32_t line)
{
    g_pCriticalFile = sourceFile;
    g_iCriticalLine = line;
}

void CriticalError(const char* format, ...)
{
    EnterFatalPath();
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(g_CriticalText, sizeof(g_CriticalText), format ? format : "", args) < 0)
        g_CriticalText[0] = '\0';
    va_end(args);
    LogInfo("Critical error occurred at %s, %i", g_pCriticalFile ? g_pCriticalFile : "",
            int(g_iCriticalLine));
    RunFatalPath(g_CriticalText);
}

void FatalExit(const char* text)
{
    EnterFatalPath();
    RunFatalPath(text);
}
