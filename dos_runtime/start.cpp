// The start of a .COM program: DOS jumps to 0x0100 with CS, DS, ES and SS
// all at the program segment prefix. The start-up makes sure of the
// processor and the memory, puts the stack at the top
// of the segment, clears the zero-filled data, runs the static
// constructors, makes the command tail into argc and argv, and ends the
// process with the status main returns.
#include <cstdlib>

extern "C" {
// From the linker script (com.ld).
extern void (*const __init_array_start[])();
extern void (*const __init_array_end[])();
extern unsigned char __psp_tail[];
// The lines of the start-up, with the program's name (start_text.cpp).
extern const char dos_old_processor_text[];
extern const char dos_no_memory_text[];
[[noreturn]] void dos_start();
}

int main(int argc, char** argv);

// The code at 0x0100, in two parts. The first is 8086 code (.code16: no
// operand or address size prefixes, which an 8086 takes for jumps) and
// tells whether the processor is an 80386 or later by the flags it lets the
// program set: an 8086 or 80186 keeps bits 12..15 of FLAGS set, an 80286
// in real mode keeps bits 12..14 (the I/O privilege level and the nested
// task flag) clear, and an 80386 lets them be cleared and set. On an older
// processor the program writes one line to standard error and ends with
// status 4, before any instruction of the 80386. The code from _start to
// dos_checked_processor and from dos_start_fails to dos_start_failed is
// 8086 code (scripts/dos.sh checks it).
//
// The second part is the compiler's 16-bit code (.code16gcc, with 32-bit
// operands). The memory DOS gave the program must hold the whole segment;
// the word at offset 2 of the prefix is the segment past its end. ESP is
// set whole, so its high half is zero: the 32-bit code addresses the stack
// through it.
asm(R"(
    .section .text.start, "ax"
    .code16
    .globl _start
_start:
    pushf
    popw %cx
    movw %cx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 2f
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    pushw %cx
    popf
    testw $0x7000, %ax
    jnz 3f
2:  movw $dos_old_processor_text, %dx
    movw $0x4C04, %bx
    jmp 9f
    .globl dos_checked_processor
dos_checked_processor:
3:  .code16gcc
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
1:  movw $dos_no_memory_text, %dx
    movw $0x4C01, %bx
    .code16
    .globl dos_start_fails
dos_start_fails:
    /* The line at DX, up to its NUL, to standard error (handle 2); then
       the end of the process with the function and status in BX. */
9:  movw %dx, %di
4:  cmpb $0, (%di)
    je 5f
    incw %di
    jmp 4b
5:  movw %di, %cx
    subw %dx, %cx
    pushw %bx
    movw $2, %bx
    movb $0x40, %ah
    int $0x21
    popw %ax
    int $0x21
    .globl dos_start_failed
dos_start_failed:
    .code16gcc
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
