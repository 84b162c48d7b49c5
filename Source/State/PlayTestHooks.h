// Test runs of the game:
//   QUILL_TEST_GAME="<level> <variant> <computer players>" starts that game
//   in an in-process session in place of the attract mode;
//   QUILL_TEST_TRACE=1 logs the play state every 30th client step, with
//   the frames drawn so far (in a network session also the bytes the
//   session carried on the wire); QUILL_TEST_TRACE_STEPS=N every Nth step.
#pragma once

// True when QUILL_TEST_GAME started a game; a bad value warns (false).
bool StartTestGameFromEnvironment();

// The trace line of the client's state at this step (every 30th step, or
// every QUILL_TEST_TRACE_STEPS, when QUILL_TEST_TRACE is 1; the check is
// made once).
void TracePlayStep();
// The trace lines, whatever the step (tests).
void WriteTraceLines(int step);
// One more frame drawn: the trace line ends with the count ("frames N").
void CountTraceFrame();
