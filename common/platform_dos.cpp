// The stream layer's system calls on MS-DOS, through INT 21h: read (3Fh),
// write (40h), the device information of a handle (4400h) and the file
// pointer (42h). The programs end through DOS function 4Ch (_Exit of the
// run-time). An error is DOS's error code, which sys_error_text puts into
// words.
//
// DOS handles take bytes as they are. Standard output and standard error
// are written in text mode here: an LF that no CR comes before goes out as
// CR LF, which a DOS console needs to return the cursor. The streams write
// every line end of the data as CR LF already, so this changes only the
// texts that go straight to the handles (--help, --version, the usage
// error, the reports).
#include "platform.h"

#include <cstdint>
#include <cstring>

namespace {

// DOS error codes, and the one of a write that took fewer bytes than it was
// given, which DOS does for a full disk without saying why.
constexpr std::uint16_t ERROR_INVALID_HANDLE = 6;
constexpr std::uint16_t ERROR_DISK_FULL = 0x27;

// Bits of the device word (4400h).
constexpr std::uint16_t DEVICE_IS_CHARACTER = 0x80;
constexpr std::uint16_t DEVICE_IS_CONSOLE_OUTPUT = 0x02; // of a character device

struct dos_regs {
    std::uint16_t ax, bx, cx, dx;
};

// INT 21h with the registers; false when DOS sets the carry flag, AX then
// holding the error code. Pointers are offsets into DS, which is the
// program's one segment.
bool dos_call(dos_regs& r) {
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry)
                 :
                 : "memory");
    return !carry;
}

std::uint16_t offset_of(const void* p) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The device word of a handle; false with err set when the handle is not
// open.
bool device_word(int fd, std::uint16_t& word, int& err) {
    dos_regs r{0x4400, static_cast<std::uint16_t>(fd), 0, 0};
    if (!dos_call(r)) {
        err = r.ax;
        return false;
    }
    word = r.dx;
    return true;
}

// Moves the file pointer of fd (method 0: from the start, 1: from where it
// is, 2: from the end) and gives where it is then; false on failure.
bool seek(int fd, std::uint8_t method, std::uint32_t to, std::uint32_t& now) {
    dos_regs r{static_cast<std::uint16_t>(0x4200 | method), static_cast<std::uint16_t>(fd),
               static_cast<std::uint16_t>(to >> 16), static_cast<std::uint16_t>(to)};
    if (!dos_call(r)) return false;
    now = (static_cast<std::uint32_t>(r.dx) << 16) | r.ax;
    return true;
}

// One write of at most 0xFFFF bytes; the count written, or false with err.
bool write_some(int fd, const unsigned char* p, std::size_t n, int& err) {
    while (n > 0) {
        // (A write of 0 bytes would cut a file at its pointer: never asked.)
        const std::uint16_t ask = n > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(n);
        dos_regs r{0x4000, static_cast<std::uint16_t>(fd), ask, offset_of(p)};
        if (!dos_call(r)) {
            err = r.ax;
            return false;
        }
        if (r.ax != ask) {
            err = ERROR_DISK_FULL;
            return false;
        }
        p += ask;
        n -= ask;
    }
    return true;
}

// Whether the last byte written to standard output and to standard error
// was a CR, for the LF that begins the next write.
bool after_cr[3];

// The bytes to a text-mode handle: each LF with no CR before it gets one.
bool write_text(int fd, const unsigned char* p, std::size_t n, int& err) {
    const unsigned char* const end = p + n;
    const unsigned char* from = p; // not yet written
    bool cr_before = after_cr[fd];
    for (const unsigned char* q = p; q != end;) {
        const auto* lf = static_cast<const unsigned char*>(
            std::memchr(q, '\n', static_cast<std::size_t>(end - q)));
        if (lf == nullptr) break;
        const bool bare = lf == p ? !cr_before : lf[-1] != '\r';
        if (bare) {
            static constexpr unsigned char CR = '\r';
            if (!write_some(fd, from, static_cast<std::size_t>(lf - from), err) ||
                !write_some(fd, &CR, 1, err))
                return false;
            from = lf;
        }
        q = lf + 1;
    }
    if (!write_some(fd, from, static_cast<std::size_t>(end - from), err)) return false;
    after_cr[fd] = end[-1] == '\r';
    return true;
}

} // namespace

void sys_start() {}

long sys_read(int fd, unsigned char* buf, std::size_t n, int& err) {
    const std::uint16_t ask = n > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(n);
    dos_regs r{0x3F00, static_cast<std::uint16_t>(fd), ask, offset_of(buf)};
    if (!dos_call(r)) {
        err = r.ax;
        return -1;
    }
    return r.ax;
}

bool sys_write_all(int fd, const unsigned char* p, std::size_t n, int& err) {
    if (n == 0) return true;
    if (fd == 1 || fd == 2) return write_text(fd, p, n, err);
    return write_some(fd, p, n, err);
}

bool sys_is_terminal(int fd) {
    // A character device: the console, a printer, a serial port, NUL.
    std::uint16_t word = 0;
    int err = 0;
    return device_word(fd, word, err) && (word & DEVICE_IS_CHARACTER) != 0;
}

bool sys_close(int fd, int& err) {
    dos_regs r{0x3E00, static_cast<std::uint16_t>(fd), 0, 0};
    if (dos_call(r)) return true;
    err = r.ax;
    return false;
}

const char* sys_error_text(int err) {
    struct entry {
        std::uint16_t code;
        const char* text;
    };
    static constexpr entry TEXTS[] = {
        {1, "invalid function"},        {2, "file not found"},
        {3, "path not found"},          {4, "too many open files"},
        {5, "access denied"},           {ERROR_INVALID_HANDLE, "invalid handle"},
        {8, "not enough memory"},       {0x0F, "invalid drive"},
        {0x13, "disk write-protected"}, {0x15, "drive not ready"},
        {0x17, "data error (CRC)"},     {0x19, "seek error"},
        {0x1B, "sector not found"},     {0x1C, "printer out of paper"},
        {0x1D, "write fault"},          {0x1E, "read fault"},
        {0x1F, "general failure"},      {0x20, "sharing violation"},
        {0x21, "lock violation"},       {ERROR_DISK_FULL, "disk full"},
    };
    for (const entry& e : TEXTS)
        if (e.code == err) return e.text;
    // "DOS error " and the code in decimal.
    static char text[24] = "DOS error ";
    char* p = text + 10;
    unsigned v = static_cast<unsigned>(err) & 0xFFFF;
    char digits[6];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (k > 0)
        *p++ = digits[--k];
    *p = '\0';
    return text;
}

bool sys_terminal_shows_utf8(int) {
    return false; // a DOS console shows its code page: Shift_JIS on DOS/V
}

// DOS has no iconv, and COMMAND.COM no &&: the file is converted on
// another system and brought back.
const converter_words& sys_converter_words() {
    static constexpr converter_words dos{" on another system (Linux, say)", "; then here: "};
    return dos;
}

bool sys_write_terminal_text(int, const char8_t*, std::size_t) {
    return false; // the console takes bytes
}

const usage_conventions& sys_usage_conventions() {
    // Ctrl-Z and Enter end typed input; the manual pages come as text files
    // beside the programs; the shell has no quoting, and a double quote is
    // the one that later versions of it know. /? asks for the help, and
    // DOS users type in capitals: --HELP, -Q.
    static constexpr usage_conventions dos{"Ctrl-Z and Enter", "", ".txt", '"', true, true};
    return dos;
}

void sys_grow_pipe(int, std::size_t) {
    // DOS has no pipes: its shell joins programs through temporary files.
}

bool sys_is_regular_file(int fd) {
    std::uint16_t word = 0;
    int err = 0;
    return device_word(fd, word, err) && (word & DEVICE_IS_CHARACTER) == 0;
}

bool sys_same_terminal(int a, int b) {
    // DOS has one console: two handles are the same terminal when both are
    // its output.
    constexpr std::uint16_t console = DEVICE_IS_CHARACTER | DEVICE_IS_CONSOLE_OUTPUT;
    std::uint16_t wa = 0;
    std::uint16_t wb = 0;
    int err = 0;
    return device_word(a, wa, err) && device_word(b, wb, err) && (wa & console) == console &&
           (wb & console) == console;
}

bool sys_same_file(int, int) {
    // DOS gives no identity of the file under a handle: two handles on one
    // file cannot be told from two files.
    return false;
}

bool sys_file_position(int fd, std::uint64_t& offset, std::uint64_t& size) {
    if (!sys_is_regular_file(fd)) return false;
    std::uint32_t now = 0;
    std::uint32_t len = 0;
    std::uint32_t back = 0;
    if (!seek(fd, 1, 0, now)) return false;
    const bool ok = seek(fd, 2, 0, len);
    if (!seek(fd, 0, now, back) || !ok) return false;
    offset = now;
    size = len;
    return true;
}

bool sys_set_file_offset(int fd, std::uint64_t at) {
    std::uint32_t there = 0;
    return at <= 0xFFFFFFFFu && sys_is_regular_file(fd) &&
           seek(fd, 0, static_cast<std::uint32_t>(at), there);
}

std::size_t sys_read_at(int fd, unsigned char* buf, std::size_t n, std::uint64_t at) {
    // DOS has no read at an offset: the pointer is moved there and back.
    std::uint32_t was = 0;
    std::uint32_t there = 0;
    if (at > 0xFFFFFFFFu || !sys_is_regular_file(fd) || !seek(fd, 1, 0, was)) return 0;
    std::size_t got = 0;
    if (seek(fd, 0, static_cast<std::uint32_t>(at), there)) {
        int err = 0;
        const long r = sys_read(fd, buf, n, err);
        got = r < 0 ? 0 : static_cast<std::size_t>(r);
    }
    return seek(fd, 0, was, there) ? got : 0;
}

// One processor, and no threads: the build has none (block_ring.h).
unsigned sys_processors() {
    return 1;
}
