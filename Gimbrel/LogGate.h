// A gate on the calling thread's log messages, for work whose lines must be
// limited (a peer's network messages).
#pragma once

// False keeps a message out of the log. Lines of the fatal path always
// pass.
using TLogGate = bool (*)(int level);
// Sets the calling thread's gate; returns the previous one. Null lets every
// message through.
TLogGate SetThreadLogGate(TLogGate gate);
