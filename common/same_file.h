// The refusal of a run whose standard input and standard output are one
// file.
#ifndef SAME_FILE_H
#define SAME_FILE_H

struct in_stream;
struct out_stream;

// Called once the streams are open, before anything is read or written:
// when standard input and standard output are one regular file (prog < f
// >> f), a run would read what it has written, without end. Then reports
// "prog: input file is output file" and gives true, and the program ends
// with status 1 having read and written nothing.
//
// This is stricter than refusing only when the input's offset lies before
// the end of the output: a filter's output may be longer than what it has
// read (CR LF for LF, shift codes, escapes), so even a write that starts
// behind the read (prog < f 1<> f) overtakes it and is read back.
bool refuse_same_file(const in_stream& in, const out_stream& out);

#endif
