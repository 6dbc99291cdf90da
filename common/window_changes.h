// The walk of the windows that copy their bytes in bulk between the points
// where the output changes (a byte replaced, dropped or put in): one loop
// for every program, each giving what its points write.
#ifndef WINDOW_CHANGES_H
#define WINDOW_CHANGES_H

#include <bit>
#include <cstdint>

// Writes at o the bytes of a window with its points of change, the set
// bits of changed, lowest first. Before point i the bytes from..i-1 are
// copied: copy(o, from) stores 64 bytes of the source from byte from on, of
// which the i - from before the point count. Then at(i, o, from, changed)
// writes what goes at i, moving o past it, sets from to the first byte
// still to copy, may clear the bits of changed that it has taken, and gives
// false to end the walk there. Gives false when at ended the walk; o is
// then past what it wrote. The bytes after the last point are the
// caller's to copy.
//
// Copy and At are the program's functions (lambdas, inlined here).
template <class Copy, class At>
inline bool write_changes(unsigned char*& o, std::uint64_t changed, unsigned& from, Copy copy,
                          At at) {
    while (changed != 0) {
        const unsigned i = static_cast<unsigned>(std::countr_zero(changed));
        changed &= changed - 1;
        copy(o, from);
        o += i - from;
        if (!at(i, o, from, changed)) return false;
    }
    return true;
}

#endif
