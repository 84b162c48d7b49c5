#include "Gimbrel/Log.h"
#include "Gimbrel/LogGate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/System/FileSystem.h"

TLogWriter g_pLogWriter = WriteLogMessage;
TLogFlush g_pLogFlush = FlushLogFile;
bool g_bLogAutoFlush = false;
TCriticalErrorHandler g_pCriticalErrorHandler = nullptr;

namespace
{

constexpr std::size_t kMessageSize = 512;
constexpr std::size_t kCriticalTextSize = 256;
constexpr std::size_t kFatalTextSize = 100;

// The whole name, however long: a cut name would send the lines to another
// file. Never destroyed, so static destructors can still log at exit.
std::string& LogFileName()
{
    static std::string* const name = new std::string;
    return *name;
}
std::FILE* g_pLogFile = nullptr;
// Whether the failure to write the current log has been told.
bool g_bLogFailureTold = false;
// Numbered names tried when running games hold the log: "<stem>_001.<ext>"...
constexpr int kMaxLogNumber = 99;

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
thread_local TLogGate t_LogGate = nullptr;

struct TLogExitFlush
{
    ~TLogExitFlush()
    {
        if (g_pLogFlush)
            g_pLogFlush();
    }
} s_LogExitFlush;

// Says once per log name on standard error that the log cannot be written.
void TellLogFailure(const char* name, int error)
{
    if (g_bLogFailureTold)
        return;
    g_bLogFailureTold = true;
    std::fprintf(stderr, "Log file '%s' cannot be written: %s\n", name, std::strerror(error));
}

std::string NumberedLogName(const std::string& name, int number)
{
    const std::size_t slash = name.find_last_of('/');
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = name.size();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%03i", number);
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// Opens the log for writing. A log held (locked) by a running game is never
// truncated: the next free numbered name is used instead. Null (told once)
// when no log can be opened.
std::FILE* OpenLogFile()
{
    const std::string name = LogFileName();
    for (int number = 0; number <= kMaxLogNumber; ++number)
    {
        const std::string candidate = number == 0 ? name : NumberedLogName(name, number);
        // Append mode, so nothing is cut before the lock is ours.
        std::FILE* file = std::fopen(candidate.c_str(), "a");
        if (!file)
        {
            TellLogFailure(candidate.c_str(), errno);
            return nullptr;
        }
        if (Platform::TryLockFile(file))
        {
            // Devices such as /dev/null cannot be cut; they are written as they are.
            Platform::TruncateFile(file);
            if (number > 0)
                std::fprintf(stderr, "Log file '%s' is in use by a running game; logging to '%s'\n",
                             name.c_str(), candidate.c_str());
            return file;
        }
        std::fclose(file);
    }
    TellLogFailure(name.c_str(), EBUSY);
    return nullptr;
}

void LogAtLevel(int level, const char* format, va_list args)
{
    if (t_LogGate && t_FatalDepth == 0 && !t_LogGate(level))
        return;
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

TLogGate SetThreadLogGate(TLogGate gate)
{
    const TLogGate previous = t_LogGate;
    t_LogGate = gate;
    return previous;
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
    LogFileName() = name ? name : "";
    g_bLogFailureTold = false;
}

void SetLogAutoFlush(bool on)
{
    g_bLogAutoFlush = on;
}

void FlushLogFile()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (g_pLogFile && std::fflush(g_pLogFile) != 0)
        TellLogFailure(LogFileName().c_str(), errno);
}

namespace
{
// The message into text (kMessageSize + 1 bytes, one for the closing
// newline), ended by exactly one newline; its length.
std::size_t FormatLogLine(char* text, const char* format, va_list args)
{
    if (std::vsnprintf(text, kMessageSize, format ? format : "", args) < 0)
        text[0] = '\0';
    std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n')
    {
        text[length++] = '\n';
        text[length] = '\0';
    }
    return length;
}
} // namespace

void WriteLogToStandardError(int, const char* format, va_list args)
{
    char text[kMessageSize + 1];
    const std::size_t length = FormatLogLine(text, format, args);
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    std::fwrite(text, 1, length, stderr);
}

void WriteLogMessage(int, const char* format, va_list args)
{
    char text[kMessageSize + 1];
    const std::size_t length = FormatLogLine(text, format, args);

    std::lock_guard<std::recursive_mutex> lock(LogLock());
    std::fwrite(text, 1, length, stderr);
    if (LogFileName().empty())
        return;
    if (!g_pLogFile)
    {
        g_pLogFile = OpenLogFile();
        if (!g_pLogFile)
            return;
    }
    if (std::fwrite(text, 1, length, g_pLogFile) != length)
        TellLogFailure(LogFileName().c_str(), errno);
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
