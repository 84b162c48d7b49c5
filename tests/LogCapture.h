// Collects the log lines of a test while it exists. Lines may come from
// other threads (a network transport logs from its own).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Gimbrel/Log.h"

namespace QuillTest
{

struct LogLine
{
    int level;
    std::string text;
};

class LogCapture
{
public:
    LogCapture() : m_pPrevious(g_pLogWriter)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        s_pActive = this;
        g_pLogWriter = &Write;
    }
    ~LogCapture()
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        g_pLogWriter = m_pPrevious;
        s_pActive = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // For reading once no other thread logs.
    const std::vector<LogLine>& GetLines() const { return m_Lines; }
    // Number of messages at the level (0: any) that equal the text.
    int Count(int level, const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        int count = 0;
        for (const LogLine& line : m_Lines)
            if ((level == 0 || line.level == level) && line.text == text)
                ++count;
        return count;
    }
    // Number of messages at the level (0: any) that contain the text.
    int CountContaining(int level, const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        int count = 0;
        for (const LogLine& line : m_Lines)
            if ((level == 0 || line.level == level) && line.text.find(text) != std::string::npos)
                ++count;
        return count;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        m_Lines.clear();
    }

private:
    static void Write(int level, const char* format, va_list args)
    {
        char text[1024];
        std::vsnprintf(text, sizeof(text), format, args);
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (s_pActive)
            s_pActive->m_Lines.push_back(LogLine{level, text});
    }

    static inline std::mutex s_Mutex;
    static inline LogCapture* s_pActive = nullptr;
    TLogWriter m_pPrevious;
    std::vector<LogLine> m_Lines;
};

} // namespace QuillTest
