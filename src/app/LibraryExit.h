#pragma once

#include <functional>

// What becomes of a library's exit() while the program runs. Qt's X11
// support ends the process with exit(1) when its connection to the X server
// breaks (a logout ends the X server), and Xlib does the same for the
// program's own connections: none of the quit's steps would run (the take
// kept, the volume brought back, the settings and the stores written), and
// the process's exit handlers would end what the program's threads still
// use. The program's main defines the C library's exit() to call
// LibraryExit::exit, and while a Scope is installed:
// - on the GUI thread, the scope's `leave` runs in place of the exit: it ends
//   the program itself and never returns (a second exit on its way out ends
//   the process at once, with status 0);
// - on another thread, the GUI thread is asked to run `leave`, and the
//   calling thread waits there for the program's end.
// Otherwise (no scope, or before the program runs) the C library's exit runs.
namespace LibraryExit {

// Ends the program; never returns.
using Leave = std::function<void()>;

// Installs `leave` for the life of this object, which is made and destroyed
// on the GUI thread; one at a time.
class Scope {
public:
    explicit Scope(Leave leave);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

[[noreturn]] void exit(int status);

} // namespace LibraryExit
