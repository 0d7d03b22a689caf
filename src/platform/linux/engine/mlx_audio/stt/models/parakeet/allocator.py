"""Gives back to the system the memory that the engine's requests freed.

The C library keeps memory a process frees for its later allocations, in the
gaps between what is still in use. A decode makes and frees many arrays of a
hundred kilobytes or more (the scores of every step, and the word boost's
copies of them), so after a long decode the server went on holding tens of
megabytes it no longer used. Once the engine is idle, the library is asked
to return what is free; it takes about a millisecond. (Not after every
request: a dictation's next preview would then take the pages back from the
system one fault at a time, a quarter more of the server's CPU.)

A take's upload is as large as the take, 19 MB at ten minutes, and the
library, left to itself, raises the size from which it maps an allocation on
its own to the largest one freed: every buffer below it, a dictation's next
upload among them, then stays in its heaps once freed. The server has
allocations of a megabyte and more mapped on their own
(`map_large_allocations`), so that they go back to the system when freed.
The runtime's worker has the same bound set by its environment
(`LARGE_ALLOCATIONS_MAPPED`): its networks' buffers of a run, made and freed
anew at every run, otherwise stayed in its heaps, 14 MB more after a
ten-minute dictation than after two minutes."""

import ctypes

# mallopt's parameter for the size from which allocations are mapped.
_M_MMAP_THRESHOLD = -3
LARGE_ALLOCATION_BYTES = 1 << 20
# The C library's environment setting of that bound, for another process.
LARGE_ALLOCATIONS_MAPPED = {"MALLOC_MMAP_THRESHOLD_": str(LARGE_ALLOCATION_BYTES)}


def _c_function(name):
    """The C library's function `name`, or None where there is none."""
    try:
        return getattr(ctypes.CDLL("libc.so.6"), name)
    except (OSError, AttributeError):
        return None


_TRIM = _c_function("malloc_trim")
_MALLOPT = _c_function("mallopt")


def map_large_allocations():
    """Has every allocation of `LARGE_ALLOCATION_BYTES` or more mapped on its
    own and given back when freed, a bound the library no longer moves."""
    if _MALLOPT is not None:
        _MALLOPT(_M_MMAP_THRESHOLD, LARGE_ALLOCATION_BYTES)


def give_back():
    """Returns the free memory at the top and in the gaps of the heaps."""
    if _TRIM is not None:
        _TRIM(0)
