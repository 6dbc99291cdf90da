// The lines that the start-up writes when a program cannot run: on a
// processor older than the 80386, and in less memory than its segment. They
// begin with the program's name, which dos_com_program gives each program
// as DOS_PROGRAM_NAME, like every diagnostic of the programs, and end in
// CR LF, as every line on DOS's standard error does.
#ifndef DOS_PROGRAM_NAME
#error "DOS_PROGRAM_NAME is defined by dos_com_program (dos_runtime/CMakeLists.txt)"
#endif

extern "C" {
extern const char dos_old_processor_text[];
extern const char dos_no_memory_text[];
const char dos_old_processor_text[] = DOS_PROGRAM_NAME ": needs an 80386 or later\r\n";
const char dos_no_memory_text[] = DOS_PROGRAM_NAME ": not enough memory: needs 64 KiB\r\n";
}
