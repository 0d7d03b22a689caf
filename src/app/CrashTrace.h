#pragma once

#include <QString>

// Leaves a record in `crash.log` when the program dies of a fatal signal or an
// uncaught exception, so that a problem report can include it: a line with
// what killed it and the program's version, then the thread it died on (its
// id and name) and that thread's stack, one frame a line as the dynamic
// linker names it. The signal then takes its default course (a core dump, the
// exit status the desktop sees); a fault goes on to the handler installed
// before, when there was one (a sanitizer's, which reports it).
namespace CrashTrace {

inline constexpr const char* kFileName = "crash.log";
// How many frames of the dying thread's stack are written, at most.
inline constexpr int kMostFrames = 64;

// Installs the handlers, writing to `folder`/crash.log (the folder is made
// now, and the unwinder loaded: nothing may allocate once the program is
// dying). Call once, early.
void install(const QString& folder, const QString& version);

} // namespace CrashTrace
