// Writes a few log lines to "<program>.log"; "logcheck TEXT" raises a
// critical error with TEXT and so ends with exit code 1.
#include "Gimbrel/Log.h"

#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* path = (argc > 0 && argv[0]) ? argv[0] : "logcheck";
    const char* slash = std::strrchr(path, '/');
    const std::string program = slash ? slash + 1 : path;
    SetLogFileName((program + ".log").c_str());

    LogInfo("%s started\n", program.c_str());
    if (argc > 1)
        GIMBREL_CRITICAL_ERROR("%s", argv[1]);
    LogWarning("No critical error asked for\n");
    LogInfo("Finished\n");
    return 0;
}
