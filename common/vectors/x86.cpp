// The data of the x86-64 levels.
#include "x86.h"

#if defined(BYTE_VECTORS_X86)
namespace {
constexpr byte_splats make_byte_splats() {
    byte_splats t{};
    for (unsigned c = 0; c < 256; ++c)
        for (unsigned i = 0; i < 64; ++i)
            t.v[c][i] = static_cast<unsigned char>(c);
    return t;
}
} // namespace

constinit const byte_splats BYTE_SPLATS = make_byte_splats();
#endif
