// The GUI library's log: "CEGUI.log" in the game folder at the standard
// level; its errors also go into the game's log. A log that cannot be
// opened costs a warning, not the GUI.
#pragma once

#include <CEGUI/Logger.h>

#include <cstdio>

class AGuiLogger : public CEGUI::Logger
{
public:
    AGuiLogger();
    ~AGuiLogger() override;

    void logEvent(const CEGUI::String& message, CEGUI::LoggingLevel level = CEGUI::Standard) override;
    void setLogFilename(const CEGUI::String& filename, bool append = false) override;

private:
    std::FILE* m_pFile;
    bool m_bInBacktrace;
};
