#include "brisel.h"

#include "filter_main.h"

#include <unistd.h>

namespace {

// The usage banner, in Shift_JIS.
constexpr const char* BANNER[] = {
    // これはｼﾌﾄJISｺ-ﾄﾞをJISｺ-ﾄﾞに変換するﾌｨﾙﾀです
    "\x82\xB1\x82\xEA\x82\xCD\xBC\xCC\xC4JIS\xBA-\xC4\xDE\x82\xF0JIS\xBA-\xC4\xDE\x82\xC9\x95\xCF"
    "\x8A\xB7\x82\xB7\x82\xE9\xCC\xA8\xD9\xC0\x82\xC5\x82\xB7\n",
    // 漢字INｺ-ﾄﾞと漢字OUTｺ-ﾄﾞを付加します, and an empty line
    "\x8A\xBF\x8E\x9AIN\xBA-\xC4\xDE\x82\xC6\x8A\xBF\x8E\x9AOUT\xBA-\xC4\xDE\x82\xF0\x95t\x89\xC1"
    "\x82\xB5\x82\xDC\x82\xB7\n\n",
    // 使用法
    "\x8Eg\x97p\x96@\n",
    // brisel < MS-DOSﾃｷｽﾄﾌｧｲﾙ名 > JISｺ-ﾄﾞ変換後のﾌｧｲﾙ名
    "brisel < MS-DOS\xC3\xB7\xBD\xC4\xCC\xA7\xB2\xD9\x96\xBC > JIS\xBA-\xC4\xDE\x95\xCF\x8A\xB7\x8C"
    "\xE3\x82\xCC\xCC\xA7\xB2\xD9\x96\xBC\n",
};

// The same banner in UTF-8, for a terminal that shows UTF-8: the half-width
// katakana are their half-width forms (U+FF61..U+FF9F).
constexpr const char8_t* BANNER_UTF8[] = {
    u8"これはｼﾌﾄJISｺ-ﾄﾞをJISｺ-ﾄﾞに変換するﾌｨﾙﾀです\n",
    u8"漢字INｺ-ﾄﾞと漢字OUTｺ-ﾄﾞを付加します\n\n",
    u8"使用法\n",
    u8"brisel < MS-DOSﾃｷｽﾄﾌｧｲﾙ名 > JISｺ-ﾄﾞ変換後のﾌｧｲﾙ名\n",
};

// The texts of --help and of usage errors, the banner, the CR rule, the loop
// and the texts of its reports.
constexpr filter_program BRISEL = {
    {"brisel", "Convert Shift_JIS text to shift-coded JIS text", "in.txt", "out.jis",
     "quendal turns it back: quendal < out.jis > back.txt gives in.txt again,\n"
     "with CR LF line ends and no Ctrl-Z at the end, unless something is reported."},
    BANNER,
    BANNER_UTF8,
    BRISEL_RULE,
    brisel_filter_bulk,
    &BRISEL_REPORTS};

} // namespace

int main(int argc, char** argv) {
    return filter_main(BRISEL, argc, argv, STDIN_FILENO, STDOUT_FILENO);
}
