// The hint on the code of the input: which code it looks like, and the
// command that converts it.
#ifndef CODE_HINT_H
#define CODE_HINT_H

#include "code_evidence.h"
#include "input_report.h"

// The hint for the evidence e of a whole input on standard error, one
// line, "prog: the input looks like ..."; nothing when the evidence is not
// clear.
void report_code_hint(const report_program& p, const code_evidence& e);

#endif
