/*
 * Launches other programs through posix_spawn, with both public starters sharing Spawn. Spawn
 * folds its two outcomes into one number, a process id or a negated error, which the starters turn
 * into 0 or a positive error number.
 */
#include "Platform/System/Programs.h"

#include <cerrno>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform
{

namespace
{

// Spawns argv[0] (searched on PATH when search is set) with nothing but the
// standard descriptors; the pid or -errno.
pid_t Spawn(const std::vector<std::string>& command, bool search)
{
    std::vector<char*> argv;
    // The pointers refer into command, which must stay unchanged until the spawn call returns.
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keeps the parent's open files, sockets and locks from being held by the new program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    int error = search ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                       : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number directly instead of setting errno.
    return error != 0 ? -error : pid;
}

} // namespace

bool IsExecutableFile(const char* path)
{
    struct stat info;
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return access(path, R_OK | X_OK) == 0;
}

int StartProgram(const std::string& path, const std::vector<std::string>& args)
{
    if (path.empty() || path[0] != '/')
        return EINVAL;
    std::vector<std::string> command{path};
    command.insert(command.end(), args.begin(), args.end());
    pid_t pid = Spawn(command, false);
    return pid < 0 ? int(-pid) : 0;
}

int OpenWithDesktop(const std::string& address)
{
    pid_t pid = Spawn({"xdg-open", address}, true);
    if (pid < 0)
        return int(-pid);
    // Waiting happens on its own thread so the caller is not held up; the pid is captured by value
    // because this function returns first.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return 0;
}

} // namespace Platform
