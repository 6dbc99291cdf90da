/* The memory of a .COM program: one 64 KiB segment, which CS, DS, ES and SS
   all point at. DOS puts the program segment prefix at 0x0000 and loads the
   image at 0x0100; code, constants and initialised data come from the file,
   the zero-filled data follow them, and the stack grows down from the top.
   objcopy -O binary writes the loaded part, 0x0100 up to the end of .data. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack's room: the deepest call chain of the programs (the help text,
   the joined banner and a report's buffers are on it) with room to spare. */
STACK_SIZE = 0x2000;
/* Below 0xFFFC, so that ESP, whose high half stays zero, and a word pushed
   at its top address the segment. */
__stack_top = 0xFFF0;
/* The command tail that DOS leaves in the prefix: a length byte, the text,
   a CR. */
__psp_tail = 0x0080;
/* The segment past the end of the memory DOS gave the program. */
__psp_memory_top = 0x0002;

SECTIONS
{
    . = 0x0100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /DISCARD/ : {
        /* The process ends through DOS; nothing is run after main. */
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .fini_array.*)
    }
}

ASSERT(__bss_end + STACK_SIZE <= __stack_top,
       "the program's code, data and stack do not fit in the 64 KiB of a .COM program: build it with a smaller FILTER_STREAM_BLOCK")
