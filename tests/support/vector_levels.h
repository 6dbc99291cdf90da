// Running the bulk loops at every vector level of this processor.
#ifndef TEST_VECTOR_LEVELS_H
#define TEST_VECTOR_LEVELS_H

#include "byte_vectors.h"

#include <gtest/gtest.h>

// Runs f once at each vector level the processor supports, with that level
// forced for the bulk loops, and puts the chosen level back after.
template <class F> void for_each_vector_level(F f) {
    const vector_level chosen = active_vector_level();
    for (unsigned l = 0; l < VECTOR_LEVEL_COUNT; ++l) {
        const auto level = static_cast<vector_level>(l);
        if (!vector_level_supported(level)) continue;
        force_vector_level(level);
        SCOPED_TRACE(vector_level_name(level));
        f();
    }
    force_vector_level(chosen);
}

#endif
