/*
 * Starts a program with two pipes and keeps its process id, exit code and the parent's pipe ends.
 * An id above 0 means the child has not been reaped yet; Poll and Kill both reap it and reset the
 * id. The pipes outlive the child, so remaining output can still be read after Poll reports the
 * end.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace Platform
{

ChildProcess::~ChildProcess()
{
    Kill();
    CloseInput();
    if (m_Output >= 0)
        close(m_Output);
}

bool ChildProcess::Start(const std::vector<std::string>& command, const std::string& errors)
{
    if (m_Pid > 0 || command.empty())
        return false;
    std::signal(SIGPIPE, SIG_IGN); // a child that has gone fails the write instead
    int input[2], output[2];
    if (pipe(input) != 0)
        return false;
    if (pipe(output) != 0)
    {
        close(input[0]);
        close(input[1]);
        return false;
    }
    // The child performs these in the order added: pipe ends onto 0 and 1, the error file onto 2,
    // then the four original descriptors closed. A copy of input[1] left in the child would keep
    // it from ever seeing the end of its input.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int fd : {input[0], input[1], output[0], output[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends, so reading reports the end once the last writer has gone.
    close(input[0]);
    close(output[1]);
    if (pid <= 0)
    {
        close(input[1]);
        close(output[0]);
        return false;
    }
    m_Pid = int(pid);
    m_ExitCode = -1;
    m_Input = input[1];
    m_Output = output[0];
    fcntl(m_Output, F_SETFL, fcntl(m_Output, F_GETFL) | O_NONBLOCK);
    return true;
}

bool ChildProcess::Write(const std::string& text)
{
    return m_Input >= 0 && write(m_Input, text.data(), text.size()) == ssize_t(text.size());
}

void ChildProcess::CloseInput()
{
    if (m_Input >= 0)
        close(m_Input);
    // Resetting it makes a second call harmless and lets Write fail cleanly.
    m_Input = -1;
}

void ChildProcess::ReadAvailable(std::string& into)
{
    if (m_Output < 0)
        return;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = read(m_Output, buffer, sizeof buffer);
        // Zero is the end of the output; a negative result is usually an empty pipe, as the
        // descriptor does not block.
        if (got <= 0)
            break;
        into.append(buffer, std::size_t(got));
    }
}

bool ChildProcess::Poll()
{
    if (m_Pid <= 0)
        return true;
    int status = 0;
    if (waitpid(pid_t(m_Pid), &status, WNOHANG) != pid_t(m_Pid))
        return false;
    // Once reaped, the id may be reused by the system, so it must not be signalled again.
    m_Pid = -1;
    m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

void ChildProcess::Kill()
{
    if (m_Pid <= 0)
        return;
    kill(pid_t(m_Pid), SIGKILL);
    waitpid(pid_t(m_Pid), nullptr, 0);
    m_Pid = -1;
    m_ExitCode = -1;
}

} // namespace Platform
