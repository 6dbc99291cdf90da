// Windows of bytes for the tests of the vector routines.
#ifndef TEST_BYTE_WINDOWS_H
#define TEST_BYTE_WINDOWS_H

#include "byte_vectors.h"

#include <gtest/gtest.h>

#include <array>

// A window and the bytes a routine may read past it.
using window_bytes = std::array<unsigned char, 2 * WINDOW>;

// f(w, shift) for each pair (a, b) of byte values at every place of a
// window: w holds a b a b ... from byte 0 (shift 0) and from byte 1 (shift
// 1). Stops at the first fatal failure, and names the pair.
template <class F> void for_each_pair_window(F f) {
    window_bytes w{};
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned shift = 0; shift < 2; ++shift) {
                for (unsigned i = 0; i < w.size(); ++i)
                    w[i] = static_cast<unsigned char>((i + shift) % 2 == 0 ? a : b);
                f(w, shift);
                if (testing::Test::HasFatalFailure()) {
                    ADD_FAILURE() << "pair " << a << " " << b << " shift " << shift;
                    return;
                }
            }
        }
    }
}

#endif
