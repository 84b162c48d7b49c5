// Starting other programs: one detached by absolute path with its own
// words as arguments, or the desktop's opener for an address. No shell is
// involved and no search path is used for the program itself.
#pragma once

#include <string>
#include <vector>

namespace Platform
{

// True when path names a regular file that may be read and executed.
bool IsExecutableFile(const char* path);

// Starts the program at the absolute path with argv {path, args...}, the
// current environment and folder, and only descriptors 0 to 2 open; it is
// not waited for. 0 on success, else the error number.
int StartProgram(const std::string& path, const std::vector<std::string>& args);

// Hands the address to the desktop's opener ("xdg-open", found on the
// search path) as its one argument; the opener is reaped when it ends.
// 0 on success, else the error number.
int OpenWithDesktop(const std::string& address);

} // namespace Platform
