// The banners of the programs that have one: the text as it reads, and the
// Shift_JIS bytes the programs write.
#ifndef TEST_BANNERS_H
#define TEST_BANNERS_H

#include <string>

// Each banner in UTF-8, with LF line ends.
extern const char* const BRISEL_BANNER;
extern const char* const QUENDAL_BANNER;
extern const char* const VARNHOLD_BANNER;

// The Shift_JIS bytes of a banner text, converted by glibc's iconv (once
// for each text), LF line ends kept.
const std::string& banner_sjis(const char* text);

#endif
