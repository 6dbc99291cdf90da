#include "varnhold.h"

#include "filter_main.h"

#include <unistd.h>

namespace {

// The usage banner, in Shift_JIS.
constexpr const char* BANNER[] = {
    // これはｼﾌﾄJISｺ-ﾄﾞをJISｺ-ﾄﾞに変換するﾌｨﾙﾀです
    "\x82\xB1\x82\xEA\x82\xCD\xBC\xCC\xC4JIS\xBA-\xC4\xDE\x82\xF0JIS\xBA-\xC4\xDE\x82\xC9\x95\xCF"
    "\x8A\xB7\x82\xB7\x82\xE9\xCC\xA8\xD9\xC0\x82\xC5\x82\xB7\n",
    // 0xXXという書式に変換します, and an empty line
    "0xXX\x82\xC6\x82\xA2\x82\xA4\x8F\x91\x8E\xAE\x82\xC9\x95\xCF\x8A\xB7\x82\xB5\x82\xDC\x82\xB7"
    "\n\n",
    // 使用法
    "\x8Eg\x97p\x96@\n",
    // varnhold < MS-DOSﾃｷｽﾄﾌｧｲﾙ名 > JISｺ-ﾄﾞ変換後のﾌｧｲﾙ名
    "varnhold < MS-DOS\xC3\xB7\xBD\xC4\xCC\xA7\xB2\xD9\x96\xBC > JIS\xBA-\xC4\xDE\x95\xCF\x8A\xB7"
    "\x8C\xE3\x82\xCC\xCC\xA7\xB2\xD9\x96\xBC\n",
};

// The same banner in UTF-8, for a terminal that shows UTF-8: the half-width
// katakana are their half-width forms (U+FF61..U+FF9F).
constexpr const char8_t* BANNER_UTF8[] = {
    u8"これはｼﾌﾄJISｺ-ﾄﾞをJISｺ-ﾄﾞに変換するﾌｨﾙﾀです\n",
    u8"0xXXという書式に変換します\n\n",
    u8"使用法\n",
    u8"varnhold < MS-DOSﾃｷｽﾄﾌｧｲﾙ名 > JISｺ-ﾄﾞ変換後のﾌｧｲﾙ名\n",
};

// The texts of --help and of usage errors, the banner, the CR rule, the loop
// and the texts of its reports.
constexpr filter_program VARNHOLD = {
    {"varnhold", "Write the JIS codes of Shift_JIS text as hexadecimal byte constants", "in.c",
     "out.c", "Its output is meant for C sources; no program turns it back."},
    BANNER,
    BANNER_UTF8,
    VARNHOLD_RULE,
    varnhold_filter_bulk,
    &VARNHOLD_REPORTS};

} // namespace

int main(int argc, char** argv) {
    return filter_main(VARNHOLD, argc, argv, STDIN_FILENO, STDOUT_FILENO);
}
