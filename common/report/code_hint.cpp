// The hint names the code the input looks like and gives the command that
// converts it, written for this system (sys_converter_words): the
// conversion into a file of its own, and the program run on that file only
// when the conversion succeeded, so that a character the conversion cannot
// take stops it where it is seen rather than going missing.
//
// The conversions keep every character of the texts that MS-DOS and Windows
// users have, or fail on it (glibc's iconv): CP932, the code page of MS-DOS
// and Windows, not SHIFT_JIS, which has no ① ～ － ∥ 髙; ISO-2022-JP-3,
// which decodes the half-width katakana of ESC ( I that ISO-2022-JP copies
// as they stand; EUC-JP-MS, which gives every character EUC-JP gives the
// same bytes of CP932 and also takes the vendor characters (NEC's row 13,
// the user-defined rows) that EUC-JP refuses.
#include "code_hint.h"

#include "platform.h"

#include <cstdio>

namespace {

// A code that a conversion gives Shift_JIS (CP932) from.
struct source_code {
    const char* what;  // the code the input looks like, in words
    const char* iconv; // its name for iconv
};

constexpr source_code UTF8 = {"UTF-8", "UTF-8"};
constexpr source_code UTF8_BOM = {"UTF-8 with a byte-order mark", "UTF-8"};
constexpr source_code ISO_2022_JP = {
    "ISO-2022-JP (the 'JIS' text of mail and news, with ESC $ B and ESC ( B)", "ISO-2022-JP-3"};
constexpr source_code EUC_JP = {"EUC-JP", "EUC-JP-MS"};

// The code the evidence names, or null.
const source_code* source_of(const code_evidence& e) {
    if (looks_utf8(e)) return e.bom == 3 ? &UTF8_BOM : &UTF8;
    if (looks_iso_2022_jp(e)) return &ISO_2022_JP;
    if (euc_jp_over_sjis(e)) return &EUC_JP;
    return nullptr;
}

} // namespace

void report_code_hint(const report_program& p, const code_evidence& e) {
    const report_texts& texts = *p.texts;
    const source_code* const from = source_of(e);
    if (from == nullptr) {
        if (texts.already != nullptr && looks_like(e, texts.already_check))
            report_line(p.name, texts.already);
        return;
    }
    // The converted file: the program's input (sjis and the extension of
    // the input's name), or its output when the conversion is all it takes.
    char converted[40];
    const char* dot = ".txt";
    for (const char* c = p.input; *c != '\0'; ++c)
        if (*c == '.') dot = c;
    std::snprintf(converted, sizeof converted, "sjis%s", dot);
    const char* const to = texts.converts_for_it ? converted : p.output;
    // iconv would keep the byte-order mark, which CP932 has no code for.
    char conversion[200];
    if (from == &UTF8_BOM)
        std::snprintf(conversion, sizeof conversion, "tail -c +4 %s | iconv -f %s -t CP932 > %s",
                      p.input, from->iconv, to);
    else
        std::snprintf(conversion, sizeof conversion, "iconv -f %s -t CP932 %s > %s", from->iconv,
                      p.input, to);
    const converter_words& words = sys_converter_words();
    char run[120] = "";
    if (texts.converts_for_it)
        std::snprintf(run, sizeof run, "%s%s < %s > %s", words.then, p.name, converted, p.output);
    char t[480];
    std::snprintf(t, sizeof t, "the input looks like %s, not %s; convert it%s with iconv%s: %s%s",
                  from->what, texts.reads, texts.converts_for_it ? " first" : "", words.where,
                  conversion, run);
    report_line(p.name, t);
}
