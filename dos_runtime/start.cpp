// The start of a .COM program: DOS jumps to 0x0100 with CS, DS, ES and SS
// all at the program segment prefix. The start-up puts the stack at the top
// of the segment, clears the zero-filled data, runs the static
// constructors, makes the command tail into argc and argv, and ends the
// process with the status main returns.
#include <cstdlib>

extern "C" {
// From the linker script (com.ld).
extern void (*const __init_array_start[])();
extern void (*const __init_array_end[])();
extern unsigned char __psp_tail[];
[[noreturn]] void dos_start();
}

int main(int argc, char** argv);

// The code at 0x0100. The memory DOS gave the program must hold the whole
// segment; the word at offset 2 of the prefix is the segment past its end.
// ESP is set whole, so its high half is zero: the 32-bit code addresses
// the stack through it.
asm(R"(
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    movw %cs, %ax
    movw __psp_memory_top, %bx
    subw %ax, %bx
    cmpw $0x1000, %bx
    jb 1f
    movl $__stack_top, %esp
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    calll dos_start
1:  movw $no_memory_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
no_memory_text:
    .ascii "Not enough memory: the program needs 64 KiB.\r\n$"
    .text
)");

namespace {

// Room for the words of the command tail: it holds at most 127 bytes, so at
// most 64 words.
constexpr int MAX_ARGS = 64;
char tail_text[128];
char* args[MAX_ARGS + 2];
char program_name[] = "";

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The command tail as words split at blanks, after argv[0]. DOS has no
// quoting of its own: the shell has taken the redirections out already.
int split_tail(char** argv) {
    unsigned len = __psp_tail[0];
    if (len > 127) len = 127;
    unsigned n = 0;
    for (; n < len && __psp_tail[1 + n] != '\r'; ++n)
        tail_text[n] = static_cast<char>(__psp_tail[1 + n]);
    tail_text[n] = '\0';
    int argc = 0;
    argv[argc++] = program_name;
    for (char* p = tail_text; *p != '\0' && argc <= MAX_ARGS;) {
        while (is_blank(*p))
            *p++ = '\0';
        if (*p == '\0') break;
        argv[argc++] = p;
        while (*p != '\0' && !is_blank(*p))
            ++p;
    }
    argv[argc] = nullptr;
    return argc;
}

} // namespace

extern "C" void dos_start() {
    for (auto* f = __init_array_start; f != __init_array_end; ++f)
        (*f)();
    const int argc = split_tail(args);
    _Exit(main(argc, args));
}
