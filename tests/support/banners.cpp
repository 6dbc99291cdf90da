/*
 * Holds the banner texts and turns them into Shift_JIS through iconv on first use, keeping each
 * result for later calls.
 */
#include "banners.h"

#include "run_program.h"

#include <map>

// The literals must be UTF-8 in the compiled program, since iconv is told to read them so.
const char* const BRISEL_BANNER = "これはｼﾌﾄJISｺ-ﾄﾞをJISｺ-ﾄﾞに変換するﾌｨﾙﾀです\n"
                                  "漢字INｺ-ﾄﾞと漢字OUTｺ-ﾄﾞを付加します\n\n"
                                  "使用法\n"
                                  "brisel < MS-DOSﾃｷｽﾄﾌｧｲﾙ名 > JISｺ-ﾄﾞ変換後のﾌｧｲﾙ名\n";

const char* const QUENDAL_BANNER = "これはJISｺ-ﾄﾞをｼﾌﾄJISｺ-ﾄﾞに変換するﾌｨﾙﾀです\n"
                                   "漢字INｺ-ﾄﾞと漢字OUTｺ-ﾄﾞを削除します\n\n"
                                   "使用法\n"
                                   "quendal < JISｺ-ﾄﾞのﾌｧｲﾙ名 > MS-DOSﾃｷｽﾄﾌｧｲﾙ名\n";

const char* const VARNHOLD_BANNER = "これはｼﾌﾄJISｺ-ﾄﾞをJISｺ-ﾄﾞに変換するﾌｨﾙﾀです\n"
                                    "0xXXという書式に変換します\n\n"
                                    "使用法\n"
                                    "varnhold < MS-DOSﾃｷｽﾄﾌｧｲﾙ名 > JISｺ-ﾄﾞ変換後のﾌｧｲﾙ名\n";

const std::string& banner_sjis(const char* text) {
    // Keyed by the text, not by its address. Map nodes never move and nothing is erased, so the
    // returned references stay valid.
    static std::map<std::string, std::string> converted;
    auto it = converted.find(text);
    if (it == converted.end())
        it = converted.emplace(text, shell_filter("iconv -f UTF-8 -t SHIFT_JIS", text)).first;
    return it->second;
}
