// What varnhold says of its input on standard error: a line for each kind
// of input_report::kinds it met, in this order.
#include "varnhold.h"

#include <iterator>

namespace {

// Each text's place is the value of its varnhold_report enumerator, so a new kind goes at the same
// position in both lists. Row constants are the JIS X 0208 row plus 0x20: row 9 gives 0x29, row 94
// gives 0x7E. The 1023 and 2046 below are one and two times LINE_BUFFER - 1, written out by hand,
// so they must change with it.
constexpr report_kind KINDS[] = {
    {"invalid Shift_JIS pairs, written as 0x00,0x00", report_form::count},
    {"characters of lead byte 0xF0..0xFC (user-defined or vendor, with no JIS X 0208 code), "
     "written with a row constant 0x7F..0x98",
     report_form::count},
    {"characters of rows that JIS X 0208 leaves empty (9..15 and 85..94: vendor characters, "
     "such as circled digits), written with a row constant 0x29..0x2F or 0x75..0x7E",
     report_form::count},
    {"single bytes above 0x7F (half-width katakana, say) copied as they stand, so the output "
     "is not plain ASCII",
     report_form::count},
    {"a lead byte at the end of the input was dropped", report_form::once},
    {"the input ended inside a string: it holds an odd number of double quotes (one in a "
     "character constant or a comment, say), so those after that one were taken the wrong way "
     "round; the last, which opened the string, is",
     report_form::once},
    // Reported once each, at the first: their counts are not kept.
    {"a string whose last character ends at byte 1023 (or 2046, ...) of a line, where varnhold "
     "reads the line in pieces, gets a comma after it all the same (,, in the list); the first "
     "ends",
     report_form::once},
    {"strings with no double-byte character lose their double quotes all the same, as varnhold "
     "is made for string tables (printf(\"%d\\n\", n) gives printf(%d\\n, n)); the first "
     "begins",
     report_form::once},
    {"double-byte characters right after another outside double quotes (in a comment, say) "
     "give byte constants with no comma between (0x25,0x610x25,0x43); the first pair is",
     report_form::once},
};
// A text missing or left over stops the build here, but two texts swapped do not: the check
// compares only the counts.
static_assert(std::size(KINDS) == VARNHOLD_REPORT_KINDS && VARNHOLD_REPORT_KINDS <= REPORT_KINDS);

} // namespace

// A const at namespace scope is private to its source file by default; the extern declaration in
// varnhold.h gives this one external linkage, so that include must stay. KINDS itself remains
// local.
const report_texts VARNHOLD_REPORTS = {KINDS, std::size(KINDS), "Shift_JIS", true, nullptr, 0};
