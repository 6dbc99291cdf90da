// SCREEN.COM, a tool of the DOSBox tests: writes the text on the screen to
// standard output, so that what the programs wrote to standard error (which
// DOS's shell cannot redirect) can be compared. The text is read from the
// video memory of the 80 x 25 text mode (segment B800h, a character and its
// colour per cell); each row is written with its trailing blanks removed
// and CR LF, up to the last row that is not blank.
#include <cstdint>

namespace {

constexpr unsigned COLUMNS = 80;
constexpr unsigned ROWS = 25;

unsigned char cells[COLUMNS * ROWS * 2];
unsigned char text[COLUMNS * ROWS + 2 * ROWS];

void copy_screen() {
    unsigned char* d = cells;
    std::uint16_t n = sizeof cells;
    asm volatile("pushw %%ds\n\t"
                 "movw $0xB800, %%ax\n\t"
                 "movw %%ax, %%ds\n\t"
                 "xorw %%si, %%si\n\t"
                 "rep movsb\n\t"
                 "popw %%ds"
                 : "+D"(d), "+c"(n)
                 :
                 : "ax", "si", "memory");
}

} // namespace

int main(int, char**) {
    copy_screen();
    unsigned len = 0;
    unsigned kept = 0; // the text up to the end of the last row that is not blank
    for (unsigned row = 0; row < ROWS; ++row) {
        unsigned end = COLUMNS;
        while (end > 0 && cells[(row * COLUMNS + end - 1) * 2] == ' ')
            --end;
        for (unsigned col = 0; col < end; ++col)
            text[len++] = cells[(row * COLUMNS + col) * 2];
        text[len++] = '\r';
        text[len++] = '\n';
        if (end > 0) kept = len;
    }
    std::uint16_t ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(std::uint16_t{1}), "c"(static_cast<std::uint16_t>(kept)),
                   "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(text)))
                 : "memory", "cc");
    return 0;
}
