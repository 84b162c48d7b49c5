// Log and critical errors.
//
// Three levels: 1 information, 2 warning, 3 error (4 is the fatal text).
// Every message goes to the debugger output (standard error here) and, once
// a file name is set, to the log file, which the first message after the
// name was set creates. Level-3 messages are always flushed, the others only
// with auto-flush on. A message without a closing newline gets one.
//
// Texts that come from outside (file names, locale texts) are never used as
// formats: LogWarning("%s", text).
//
// Fatal errors: GIMBREL_CRITICAL_ERROR("Failed to load '%s'", name) logs the
// place, the text, passes it to the installed handler and ends the process.
#pragma once

#include <cstdarg>
#include <cstdint>

#define GIMBREL_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

enum
{
    LOG_LEVEL_INFO = 1,
    LOG_LEVEL_WARNING = 2,
    LOG_LEVEL_ERROR = 3,
    LOG_LEVEL_FATAL = 4,
};

using TLogWriter = void (*)(int level, const char* format, va_list args);
using TLogFlush = void (*)();
using TCriticalErrorHandler = void (*)(const char* text);

extern TLogWriter g_pLogWriter;           // WriteLogMessage
extern TLogFlush g_pLogFlush;             // FlushLogFile
extern bool g_bLogAutoFlush;              // flush after levels 1 and 2 too
extern TCriticalErrorHandler g_pCriticalErrorHandler;

void LogInfo(const char* format, ...) GIMBREL_PRINTF(1, 2);
void LogWarning(const char* format, ...) GIMBREL_PRINTF(1, 2);
void LogError(const char* format, ...) GIMBREL_PRINTF(1, 2);
void LogInfoIf(bool condition, const char* format, ...) GIMBREL_PRINTF(2, 3);
void LogWarningIf(bool condition, const char* format, ...) GIMBREL_PRINTF(2, 3);
// A message at any level through the writer, flushed by the level's rule.
void LogMessageV(int level, const char* format, va_list args);

// Closes the open log file and remembers the whole name;
// the next message creates the file. An empty or null name: no file. The
// open log is locked: a second game that finds it locked writes
// "<stem>_001.<ext>" (the first free number) instead of cutting it. A log
// that cannot be opened or written is told once on standard error.
void SetLogFileName(const char* name);
void SetLogAutoFlush(bool on);
void FlushLogFile();
// The default writer: formats into 512 characters and writes the text
// verbatim to each output in one call.
void WriteLogMessage(int level, const char* format, va_list args);
// The tools' writer: the same line, on standard error only.
void WriteLogToStandardError(int level, const char* format, va_list args);

void SetCriticalErrorHandler(TCriticalErrorHandler handler);
// Remembers the place for the next CriticalError; null file counts as "".
void SetCriticalErrorLocation(const char* sourceFile, int32_t line);
[[noreturn]] void CriticalError(const char* format, ...) GIMBREL_PRINTF(1, 2);
// Logs the text (cut to 99 characters), flushes, passes it to the handler
// and ends the process with exit code 1.
[[noreturn]] void FatalExit(const char* text);

#define GIMBREL_CRITICAL_ERROR(...)                                                                \
    (SetCriticalErrorLocation(__FILE__, __LINE__), CriticalError(__VA_ARGS__))
