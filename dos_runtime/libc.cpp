// The few C library routines the programs call, for a program with no C
// library: the memory and string routines, snprintf, getenv and _Exit. They are
// plain and small; the programs call them on short strings or once per
// block.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

extern "C" {

// The other copy and fill routines rely on the same rule: the direction flag is clear on entry, so
// the string instructions walk upwards. With n at 0 the repeat runs no times and nothing is
// touched.
void* memcpy(void* dst, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    // rep movsb: one instruction for the whole copy, ES = DS in a .COM.
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dst;
}

// An upward copy is right whenever dst is at or below src, or past its end, because no source byte
// is overwritten before it is read; those cases go to memcpy. Copying 4 bytes from offset 0 to
// offset 2 upwards would overwrite bytes 2 and 3 before they were read, so it runs from the end
// down.
void* memmove(void* dst, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    // Overlapping with the source first: copied from the end down.
    d += n - 1;
    s += n - 1;
    // cld must follow the copy: compiled code and the other routines here expect the direction
    // flag to be clear.
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dst;
}

void* memset(void* dst, int c, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}

void* memchr(const void* p, int c, std::size_t n) {
    // With a count of 0 repne scasb compares nothing and leaves the zero flag as it was, so found
    // would hold a stale value.
    if (n == 0) return nullptr;
    const auto* s = static_cast<const unsigned char*>(p);
    // repne scasb stops after the byte found, or with CX at 0.
    bool found;
    asm volatile("repne scasb"
                 : "+D"(s), "+c"(n), "=@ccz"(found)
                 : "a"(static_cast<unsigned char>(c))
                 : "memory");
    // The scan leaves DI one past the matching byte, hence s - 1.
    return found ? const_cast<unsigned char*>(s - 1) : nullptr;
}

// The bytes compare as unsigned, so 0x80 sorts above 0x7F, and the result is the difference at the
// first mismatch.
int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++x, ++y)
        if (*x != *y) return *x - *y;
    return 0;
}

std::size_t strlen(const char* s) {
    const char* p = s;
    while (*p != '\0')
        ++p;
    return static_cast<std::size_t>(p - s);
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        // Tested before the end of the string, so a search for '\0' returns the terminator and not
        // null.
        if (*s == static_cast<char>(c)) return const_cast<char*>(s);
        if (*s == '\0') return nullptr;
    }
}

int strcmp(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    // The loop stops at the first difference or at a common end, so one subtraction serves both.
    // "ab" against "abc" gives 0 - 99, and equal strings give 0 - 0.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int strncmp(const char* a, const char* b, std::size_t n) {
    for (; n > 0; --n, ++a, ++b) {
        if (*a != *b) return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
        // Both strings end here, so the bytes after the terminator are not read even when n is
        // larger.
        if (*a == '\0') return 0;
    }
    return 0;
}

// Ends the process through DOS with the low 8 bits of status.
[[noreturn]] void _Exit(int status) {
    // AH = 0x4C is the DOS call that ends a process and AL carries the status: 255 makes AX
    // 0x4CFF.
    asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | (status & 0xFF))));
    __builtin_unreachable();
}

[[noreturn]] void abort() {
    _Exit(255);
}

} // extern "C"

namespace {

// The output of vsnprintf: what fits in the buffer, and the count of all.
struct sink {
    char* buf;
    std::size_t size;
    std::size_t len = 0;
    void put(char c) {
        // One byte stays free for the terminator while len goes on counting. With size 4, "hello"
        // stores "hel" and len ends at 5; with size 0 nothing is stored.
        if (len + 1 < size) buf[len] = c;
        ++len;
    }
    void pad(std::size_t n, char c) {
        for (; n > 0; --n)
            put(c);
    }
};

enum class width_of : unsigned char { hh, h, normal, l, ll, size };

// Variadic arguments narrower than int arrive promoted, so hh and h are read as a full unsigned
// and then cut down: 300 with hh gives 44. The list is taken by reference so that the caller's
// next read starts after this argument.
unsigned long long take_unsigned(va_list& ap, width_of w) {
    switch (w) {
    case width_of::hh: return static_cast<unsigned char>(va_arg(ap, unsigned));
    case width_of::h: return static_cast<unsigned short>(va_arg(ap, unsigned));
    case width_of::normal: return va_arg(ap, unsigned);
    case width_of::l: return va_arg(ap, unsigned long);
    case width_of::ll: return va_arg(ap, unsigned long long);
    case width_of::size: return va_arg(ap, std::size_t);
    }
    return 0;
}

// Narrows like take_unsigned but keeps the sign: 200 with hh gives -56.
long long take_signed(va_list& ap, width_of w) {
    switch (w) {
    case width_of::hh: return static_cast<signed char>(va_arg(ap, int));
    case width_of::h: return static_cast<short>(va_arg(ap, int));
    case width_of::normal: return va_arg(ap, int);
    case width_of::l: return va_arg(ap, long);
    case width_of::ll: return va_arg(ap, long long);
    case width_of::size: return va_arg(ap, std::ptrdiff_t);
    }
    return 0;
}

} // namespace

extern "C" int vsnprintf(char* buf, std::size_t size, const char* fmt, va_list ap) {
    sink out{buf, size};
    va_list args;
    // The arguments are read from a copy, which the take functions advance by reference, so ap
    // itself is not moved.
    va_copy(args, ap);
    for (; *fmt != '\0'; ++fmt) {
        if (*fmt != '%') {
            out.put(*fmt);
            continue;
        }
        // start keeps the '%', so that an unknown conversion can be copied out whole. From here
        // fmt moves to the conversion letter, and the ++fmt of the outer loop steps past it.
        const char* const start = fmt++;
        bool left = false;
        bool zeros = false;
        for (;; ++fmt) {
            if (*fmt == '-')
                left = true;
            else if (*fmt == '0')
                zeros = true;
            else if (*fmt != '+' && *fmt != ' ' && *fmt != '#')
                break;
        }
        std::size_t width = 0;
        if (*fmt == '*') {
            const int w = va_arg(args, int);
            // A negative '*' width means left-aligned in its absolute value: -8 acts like "%-8".
            if (w < 0) left = true;
            width = static_cast<std::size_t>(w < 0 ? -w : w);
            ++fmt;
        }
        for (; *fmt >= '0' && *fmt <= '9'; ++fmt)
            width = width * 10 + static_cast<std::size_t>(*fmt - '0');
        // The largest size_t stands for no limit; a negative '*' precision gives the same.
        std::size_t precision = static_cast<std::size_t>(-1);
        if (*fmt == '.') {
            ++fmt;
            precision = 0;
            if (*fmt == '*') {
                const int p = va_arg(args, int);
                precision = p < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(p);
                ++fmt;
            }
            for (; *fmt >= '0' && *fmt <= '9'; ++fmt)
                precision = precision * 10 + static_cast<std::size_t>(*fmt - '0');
        }
        width_of w = width_of::normal;
        if (*fmt == 'h') {
            w = fmt[1] == 'h' ? width_of::hh : width_of::h;
            fmt += fmt[1] == 'h' ? 2 : 1;
        } else if (*fmt == 'l') {
            w = fmt[1] == 'l' ? width_of::ll : width_of::l;
            fmt += fmt[1] == 'l' ? 2 : 1;
        } else if (*fmt == 'z' || *fmt == 't' || *fmt == 'j') {
            w = *fmt == 'j' ? width_of::ll : width_of::size;
            ++fmt;
        }
        // Holds the longest number, a 64-bit value in octal with its 22 digits. No terminator is
        // needed, since len travels with text.
        char digits[24];
        const char* text = digits;
        std::size_t len = 0;
        bool negative = false;
        const char conv = *fmt;
        if (conv == 's') {
            text = va_arg(args, const char*);
            if (text == nullptr) text = "(null)";
            // The limit is tested before the byte is read, so "%.5s" may be given five characters
            // with no terminator.
            while (len < precision && text[len] != '\0')
                ++len;
            zeros = false;
        } else if (conv == 'c') {
            digits[0] = static_cast<char>(va_arg(args, int));
            len = 1;
            zeros = false;
        } else if (conv == '%') {
            out.put('%');
            continue;
        } else if (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X' ||
                   conv == 'o' || conv == 'p') {
            unsigned long long v = 0;
            if (conv == 'd' || conv == 'i') {
                const long long s = take_signed(args, w);
                negative = s < 0;
                // Negating in unsigned arithmetic is defined even for the smallest long long,
                // whose magnitude no long long can hold.
                v = negative ? 0ull - static_cast<unsigned long long>(s)
                             : static_cast<unsigned long long>(s);
            } else if (conv == 'p') {
                v = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
            } else {
                v = take_unsigned(args, w);
            }
            const unsigned base = conv == 'o'                                 ? 8
                                  : conv == 'u' || conv == 'd' || conv == 'i' ? 10
                                                                              : 16;
            const char* const set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            char* const end = digits + sizeof digits;
            char* p = end;
            // Digits come out lowest first and are stored backwards from the end: 305 stores '5',
            // '0', '3'. Testing after the step lets 0 give one digit.
            do {
                *--p = set[v % base];
                v /= base;
            } while (v != 0);
            text = p;
            len = static_cast<std::size_t>(end - p);
        } else {
            // Not a conversion of this routine: written as it stands.
            for (const char* p = start; p <= fmt && *p != '\0'; ++p)
                out.put(*p);
            // The format ended inside a conversion; another turn of the loop would step over the
            // terminator.
            if (*fmt == '\0') break;
            continue;
        }
        // The sign counts towards the width. Spaces go before the sign and zeros after it: -42
        // with "%05d" has shown 3 and fill 2, and gives "-0042". Left alignment overrides zeros.
        const std::size_t shown = len + (negative ? 1 : 0);
        const std::size_t fill = width > shown ? width - shown : 0;
        if (!left && !zeros) out.pad(fill, ' ');
        if (negative) out.put('-');
        if (!left && zeros) out.pad(fill, '0');
        for (std::size_t i = 0; i < len; ++i)
            out.put(text[i]);
        if (left) out.pad(fill, ' ');
    }
    va_end(args);
    // Puts the terminator after the text, or in the last byte when the text was cut; a size of 0
    // leaves buf untouched, so it may be null.
    if (size > 0) buf[out.len < size ? out.len : size - 1] = '\0';
    // The full length, not the stored one: a result of size or more tells the caller that the text
    // was cut.
    return static_cast<int>(out.len);
}

extern "C" int snprintf(char* buf, std::size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

// The environment is not read: its one variable for the programs picks a
// vector level, and a DOS build has the plain routines alone, so every
// variable reads as unset.
extern "C" char* getenv(const char*) {
    return nullptr;
}
