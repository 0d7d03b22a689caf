"""Gives back to the system the memory that the engine's requests freed.

The C library keeps memory a process frees for its later allocations, in the
gaps between what is still in use. A decode makes and frees many arrays of a
hundred kilobytes or more (the scores of every step, and the word boost's
copies of them), so after a long decode the server went on holding tens of
megabytes it no longer used. Once the engine is idle, the library is asked
to return what is free; it takes about a millisecond. (Not after every
request: a dictation's next preview would then take the pages back from the
system one fault at a time, a quarter more of the server's CPU.)"""

import ctypes


def _trim_function():
    """The C library's malloc_trim, or None where there is none."""
    try:
        return ctypes.CDLL("libc.so.6").malloc_trim
    except (OSError, AttributeError):
        return None


_TRIM = _trim_function()


def give_back():
    """Returns the free memory at the top and in the gaps of the heaps."""
    if _TRIM is not None:
        _TRIM(0)
