// A child program with pipes on its input and output: lines go in, what it
// prints is read without blocking, its error output goes to a file. A child
// still running when this ends is killed.
#pragma once

#include <string>
#include <vector>

namespace Platform
{

class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // command[0] is the program's path; errors names the file for its error
    // output. False when it could not be started.
    bool Start(const std::vector<std::string>& command, const std::string& errors);
    bool Running() const { return m_Pid > 0; }

    // Writes the whole text to its input; false when it cannot (it has gone).
    bool Write(const std::string& text);
    void CloseInput();
    // Appends what it has printed since the last call; never blocks.
    void ReadAvailable(std::string& into);
    // True once it has ended; its exit code is then kept (-1 when killed).
    bool Poll();
    int ExitCode() const { return m_ExitCode; }
    // Ends it at once and waits for it.
    void Kill();

private:
    int m_Pid = -1;
    int m_ExitCode = -1;
    int m_Input = -1;
    int m_Output = -1;
};

} // namespace Platform
