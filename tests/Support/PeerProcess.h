// A peer program run as a second process by a test: lines go to its input,
// the lines it prints are collected without blocking, and its error output
// goes to a file. A peer still running when this ends is killed.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/System/ChildProcess.h"

namespace TestSupport
{

class PeerProcess
{
public:
    // program and its arguments; errors: the file for its error output.
    PeerProcess(const std::vector<std::string>& command, const std::string& errors) : m_Errors(errors)
    {
        m_Started = m_Child.Start(command, errors);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return m_Started; }

    // A line to its input; false when it cannot be written.
    bool Send(const std::string& line) { return m_Child.Write(line + "\n"); }
    void CloseInput() { m_Child.CloseInput(); }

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
        if (!m_Child.Poll())
            return false;
        Read();
        return true;
    }
    // Its exit code: -1 while it runs, when it was killed or never ran.
    int ExitCode() const { return m_Child.ExitCode(); }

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
        m_Child.ReadAvailable(m_Partial);
        std::size_t newline;
        while ((newline = m_Partial.find('\n')) != std::string::npos)
        {
            m_Lines.push_back(m_Partial.substr(0, newline));
            m_Partial.erase(0, newline + 1);
        }
    }

    std::string m_Errors;
    Platform::ChildProcess m_Child;
    bool m_Started = false;
    std::string m_Partial;
    std::vector<std::string> m_Lines;
};

} // namespace TestSupport
