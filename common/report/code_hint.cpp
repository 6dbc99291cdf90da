#include "code_hint.h"

#include <cstdio>

void report_code_hint(const report_program& p, const code_evidence& e) {
    const report_texts& texts = *p.texts;
    const char* const verb = texts.converts_for_it ? "convert it first with" : "convert it with";
    const char* from = nullptr;
    const char* what = nullptr;
    if (looks_utf8(e)) {
        from = what = "UTF-8";
    } else if (looks_iso_2022_jp(e)) {
        what = "ISO-2022-JP (the 'JIS' text of mail and news, with ESC $ B and ESC ( B)";
        from = "ISO-2022-JP";
    } else if (euc_jp_over_sjis(e)) {
        from = what = "EUC-JP";
    }
    char t[400];
    if (from != nullptr) {
        std::snprintf(t, sizeof t, "the input looks like %s, not %s; %s: iconv -f %s -t SHIFT_JIS",
                      what, texts.reads, verb, from);
        report_line(p.name, t);
    } else if (texts.already != nullptr && looks_like(e, texts.already_check)) {
        report_line(p.name, texts.already);
    }
}
