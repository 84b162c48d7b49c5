// A peer program run as a second process by a test: lines go to its input,
// the lines it prints are collected without blocking, and its error output
// goes to a file. A peer still running when this ends is killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace TestSupport
{

class PeerProcess
{
public:
    // program and its arguments; errors: the file for its error output.
    PeerProcess(const std::vector<std::string>& command, const std::string& errors) : m_Errors(errors)
    {
        std::signal(SIGPIPE, SIG_IGN); // a peer that has gone fails the write instead
        int input[2], output[2];
        if (pipe(input) != 0)
            return;
        if (pipe(output) != 0)
        {
            close(input[0]);
            close(input[1]);
            return;
        }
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
        if (posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_Input = input[1];
        m_Output = output[0];
        fcntl(m_Output, F_SETFL, fcntl(m_Output, F_GETFL) | O_NONBLOCK);
    }
    ~PeerProcess()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        CloseInput();
        if (m_Output >= 0)
            close(m_Output);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return m_Pid > 0; }

    // A line to its input; false when it cannot be written.
    bool Send(const std::string& line)
    {
        const std::string text = line + "\n";
        return m_Input >= 0 && write(m_Input, text.data(), text.size()) == ssize_t(text.size());
    }
    void CloseInput()
    {
        if (m_Input >= 0)
            close(m_Input);
        m_Input = -1;
    }

    // Every whole line printed so far.
    const std::vector<std::string>& Lines()
    {
        Read();
        return m_Lines;
    }
    bool Printed(const std::string& line) { return Count(line) > 0; }
    int Count(const std::string& line)
    {
        Read();
        return int(std::count(m_Lines.begin(), m_Lines.end(), line));
    }
    // The printed lines beginning with the prefix, in order.
    std::vector<std::string> LinesStartingWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

    // True once it has ended (its exit code is then kept).
    bool Exited()
    {
        if (m_Pid <= 0)
            return true;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) != m_Pid)
            return false;
        m_Pid = -1;
        m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        Read();
        return true;
    }
    // Its exit code: -1 while it runs, when it was killed or never ran.
    int ExitCode() const { return m_ExitCode; }

    // What it printed and its error output, for a failure message.
    std::string Report()
    {
        std::ostringstream text;
        text << "printed:\n";
        for (const std::string& line : Lines())
            text << "  " << line << "\n";
        std::ifstream errors(m_Errors);
        std::string line;
        std::vector<std::string> tail;
        while (std::getline(errors, line))
            tail.push_back(line);
        text << "last error lines:\n";
        for (std::size_t i = tail.size() > 30 ? tail.size() - 30 : 0; i < tail.size(); ++i)
            text << "  " << tail[i] << "\n";
        return text.str();
    }

private:
    void Read()
    {
        if (m_Output < 0)
            return;
        char buffer[4096];
        for (;;)
        {
            const ssize_t got = read(m_Output, buffer, sizeof buffer);
            if (got <= 0)
                break;
            m_Partial.append(buffer, std::size_t(got));
        }
        std::size_t newline;
        while ((newline = m_Partial.find('\n')) != std::string::npos)
        {
            m_Lines.push_back(m_Partial.substr(0, newline));
            m_Partial.erase(0, newline + 1);
        }
    }

    std::string m_Errors;
    pid_t m_Pid = -1;
    int m_ExitCode = -1;
    int m_Input = -1;
    int m_Output = -1;
    std::string m_Partial;
    std::vector<std::string> m_Lines;
};

} // namespace TestSupport
