/*
 * Writes the GUI library's messages to a file and repeats its errors in the game's log. Without an
 * open file only the errors are passed on.
 */
#include "Gui/GuiLogger.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "Gimbrel/Log.h"
#include "Platform/System/FileSystem.h"

AGuiLogger::AGuiLogger() : m_pFile(nullptr), m_bInBacktrace(false)
{
    setLoggingLevel(CEGUI::Standard);
}

AGuiLogger::~AGuiLogger()
{
    if (m_pFile)
        Platform::CloseFile(m_pFile);
}

void AGuiLogger::setLogFilename(const CEGUI::String& filename, bool append)
{
    if (m_pFile)
        Platform::CloseFile(m_pFile);
    m_pFile = nullptr;
    if (filename.empty())
        return;
    m_pFile = Platform::OpenFile(filename.c_str(), append ? "ab" : "wb");
    if (!m_pFile)
        LogWarning("Gui log '%s' cannot be opened: %s\n", filename.c_str(), std::strerror(errno));
}

void AGuiLogger::logEvent(const CEGUI::String& message, CEGUI::LoggingLevel level)
{
    // Errors also go into the game's log, without the library's backtraces.
    const std::string text = message.c_str();
    // The flag lasts across calls, as a backtrace may span several messages. It is set before the
    // error test and cleared after it, so the marker messages stay out of the game's log too.
    if (text.find("Start of Backtrace") != std::string::npos)
        m_bInBacktrace = true;
    if (level == CEGUI::Errors && !m_bInBacktrace)
        LogError("Gui: %s\n", text.c_str());
    if (text.find("End of Backtrace") != std::string::npos)
        m_bInBacktrace = false;
    if (m_pFile && level <= getLoggingLevel())
    {
        std::fprintf(m_pFile, "%s\n", message.c_str());
        // Flushed per message, so the last lines are in the file if the game crashes.
        std::fflush(m_pFile);
    }
}
