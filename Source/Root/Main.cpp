// Program entry: joins the arguments into one command line, as the game's
// command-line reader expects, and runs the game.
#include <string>

#include "Root/WinMain.h"

int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(nullptr, nullptr, commandLine.data(), 1);
}
