// TICKS.COM, a tool of the DOSBox benchmark (bench/dosbox_bench.py): writes
// the BIOS timer count (the dword at 0040:006C, 18.2 ticks a second, which
// DOSBox advances with the instructions it runs) in decimal and CR LF to
// standard output.
#include <cstdint>

namespace {

std::uint32_t bios_ticks() {
    std::uint32_t t;
    asm volatile("pushw %%es\n\t"
                 "movw $0x40, %%ax\n\t"
                 "movw %%ax, %%es\n\t"
                 "movl %%es:0x6C, %0\n\t"
                 "popw %%es"
                 : "=r"(t)
                 :
                 : "ax");
    return t;
}

} // namespace

int main(int, char**) {
    char text[16];
    char* p = text + sizeof text;
    *--p = '\n';
    *--p = '\r';
    std::uint32_t v = bios_ticks();
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    std::uint16_t ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(std::uint16_t{1}), "c"(static_cast<std::uint16_t>(text + sizeof text - p)),
                   "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p)))
                 : "memory", "cc");
    return 0;
}
