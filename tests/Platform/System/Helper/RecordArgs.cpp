// Test helper: records its arguments, folder and open descriptors above 2
// into the file named by RECORD_ARGS_OUT ("arg:", "cwd:", "fd:" lines),
// after the file named by RECORD_ARGS_WAIT exists (at most 5 s).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* out = std::getenv("RECORD_ARGS_OUT");
    const char* wait = std::getenv("RECORD_ARGS_WAIT");
    if (!out)
        return 2;
    for (int i = 0; wait && i < 500 && access(wait, F_OK) != 0; ++i)
        usleep(10000);
    std::string text;
    for (int i = 1; i < argc; ++i)
        text += std::string("arg:") + argv[i] + "\n";
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof(folder)))
        text += std::string("cwd:") + folder + "\n";
    for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            text += "fd:" + std::to_string(fd) + "\n";
    const std::string temporary = std::string(out) + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return 1;
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return std::rename(temporary.c_str(), out) == 0 ? 0 : 1;
}
