#include "quendal.h"

#include "filter_main.h"

#include <unistd.h>

namespace {

// The usage banner, in Shift_JIS.
constexpr const char* BANNER[] = {
    // これはJISｺ-ﾄﾞをｼﾌﾄJISｺ-ﾄﾞに変換するﾌｨﾙﾀです
    "\x82\xB1\x82\xEA\x82\xCDJIS\xBA-\xC4\xDE\x82\xF0\xBC\xCC\xC4JIS\xBA-\xC4\xDE\x82\xC9\x95\xCF"
    "\x8A\xB7\x82\xB7\x82\xE9\xCC\xA8\xD9\xC0\x82\xC5\x82\xB7\n",
    // 漢字INｺ-ﾄﾞと漢字OUTｺ-ﾄﾞを削除します, and an empty line
    "\x8A\xBF\x8E\x9AIN\xBA-\xC4\xDE\x82\xC6\x8A\xBF\x8E\x9AOUT\xBA-\xC4\xDE\x82\xF0\x8D\xED\x8F"
    "\x9C\x82\xB5\x82\xDC\x82\xB7\n\n",
    // 使用法
    "\x8Eg\x97p\x96@\n",
    // quendal < JISｺ-ﾄﾞのﾌｧｲﾙ名 > MS-DOSﾃｷｽﾄﾌｧｲﾙ名
    "quendal < JIS\xBA-\xC4\xDE\x82\xCC\xCC\xA7\xB2\xD9\x96\xBC > "
    "MS-DOS\xC3\xB7\xBD\xC4\xCC\xA7\xB2\xD9\x96\xBC\n",
};

// The same banner in UTF-8, for a terminal that shows UTF-8: the half-width
// katakana are their half-width forms (U+FF61..U+FF9F).
constexpr const char8_t* BANNER_UTF8[] = {
    u8"これはJISｺ-ﾄﾞをｼﾌﾄJISｺ-ﾄﾞに変換するﾌｨﾙﾀです\n",
    u8"漢字INｺ-ﾄﾞと漢字OUTｺ-ﾄﾞを削除します\n\n",
    u8"使用法\n",
    u8"quendal < JISｺ-ﾄﾞのﾌｧｲﾙ名 > MS-DOSﾃｷｽﾄﾌｧｲﾙ名\n",
};

// The texts of --help and of usage errors, the banner, the CR rule, the loop
// and the texts of its reports.
constexpr filter_program QUENDAL = {
    {"quendal", "Convert shift-coded JIS text back to Shift_JIS text", "in.jis", "out.txt",
     "It undoes brisel: after brisel < a.txt > in.jis, out.txt is a.txt again,\n"
     "with CR LF line ends and no Ctrl-Z at the end, if brisel reported nothing."},
    BANNER,
    BANNER_UTF8,
    QUENDAL_RULE,
    quendal_filter_bulk,
    &QUENDAL_REPORTS};

} // namespace

int main(int argc, char** argv) {
    return filter_main(QUENDAL, argc, argv, STDIN_FILENO, STDOUT_FILENO);
}
