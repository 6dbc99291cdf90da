// The hexadecimal digits of every value the filters write: the byte
// constants of varnhold and the kana escapes of pennick and dellmoor, each
// a lower-case x and exactly two upper-case digits.
#ifndef HEX_DIGITS_H
#define HEX_DIGITS_H

inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// The digit of the low four bits of v.
constexpr unsigned char hex_digit(unsigned v) {
    return static_cast<unsigned char>(HEX_DIGITS[v & 0x0F]);
}

#endif
