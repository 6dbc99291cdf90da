/*
 * Runs filter loops on fuzz input through in-memory files and checks that they agree. The first
 * three input bytes choose two read sizes and how full the output buffer starts; the rest is the
 * text. Each run refills the same two files, reopens the same pair of streams, and returns the
 * status, the report and the output that follows the filler. The comparison repeats such runs over
 * loops, read sizes and vector levels, and a mismatch prints the bytes and aborts. Because files
 * and streams are shared, runs must not overlap.
 */
#include "fuzz_support.h"

#include "byte_vectors.h"

#include "memory_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Read sizes for the header bytes 0xF0..0xFF; below that the byte plus one.
constexpr std::size_t LARGE_BLOCKS[16] = {255,  256,  257,  511,  512,  513,   1022,  1023,
                                          1024, 1025, 2047, 4096, 8191, 16384, 65535, 65536};

// 0x00 gives 1 and 0xEF gives 240, so a block is never 0; 0xF0 takes the first table entry, 255.
std::size_t pick_block(std::uint8_t b) {
    return b < 0xF0 ? std::size_t{b} + 1 : LARGE_BLOCKS[b - 0xF0];
}

// 0: an empty output buffer. Otherwise the buffer is this many bytes short
// of full: 1..128, or 128 to 16256 in steps of 128.
std::size_t pick_out_offset(std::uint8_t b) {
    if (b == 0) return 0;
    // 0x82 leaves room for 2 * 128 = 256 bytes. STREAM_BLOCK must be at least 16256, the room for
    // 0xFF, or the subtraction below wraps.
    const std::size_t room = b <= 0x80 ? b : std::size_t{b - 0x80u} * 128;
    return STREAM_BLOCK - room;
}

constexpr unsigned char FILLER = 0xA5;

// As long as the whole buffer, so it covers the comparison in run_loop for every offset that
// pick_out_offset gives.
const std::string& filler() {
    static const std::string f(STREAM_BLOCK, static_cast<char>(FILLER));
    return f;
}

// The streams are large, so one pair serves every run, on two memory files
// that are refilled before each run.
struct loop_files {
    int in_fd = memory_file();
    int out_fd = memory_file();
    std::unique_ptr<in_stream> in = std::make_unique<in_stream>();
    std::unique_ptr<out_stream> out = std::make_unique<out_stream>();
};

loop_files& files() {
    static loop_files f;
    return f;
}

void hex_line(const char* label, std::string_view bytes) {
    std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
    const std::size_t shown = bytes.size() < 4096 ? bytes.size() : 4096;
    for (std::size_t i = 0; i < shown; ++i)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(bytes[i]));
    std::fprintf(stderr, shown < bytes.size() ? " ...\n" : "\n");
}

} // namespace

fuzz_input split_fuzz_input(const std::uint8_t* data, std::size_t size) {
    // Header bytes that a short input lacks stay 0, which means a block of 1 and an empty output
    // buffer.
    std::uint8_t head[3] = {0, 0, 0};
    const std::size_t n = size < 3 ? size : 3;
    if (n > 0) std::memcpy(head, data, n);
    fuzz_input f;
    f.block = pick_block(head[0]);
    f.block2 = pick_block(head[1]);
    f.out_offset = pick_out_offset(head[2]);
    // A view into data, not a copy: the result is valid only as long as the fuzzer's buffer.
    f.text = std::string_view(reinterpret_cast<const char*>(data) + n, size - n);
    return f;
}

loop_result run_loop(loop_fn loop, std::string_view text, cr_rule rule, std::size_t block,
                     std::size_t out_offset) {
    loop_files& f = files();
    memory_file_refill(f.in_fd, text);
    memory_file_refill(f.out_fd, {});
    in_open(*f.in, f.in_fd, rule, block);
    out_open(*f.out, f.out_fd, "fuzz");
    // Bytes a previous writer left in the buffer: the loop must write after
    // them and flush at the right moment.
    std::memset(f.out->buf, FILLER, out_offset);
    f.out->len = out_offset;

    loop_result r;
    r.status = loop(*f.in, *f.out);
    r.report = f.in->report;
    in_close(*f.in);
    // What the loop left in the buffer must reach the file before the contents are read back.
    f.out->flush();
    const std::string file = memory_file_contents(f.out_fd);
    // The size is tested first, so the comparison cannot read past a short file.
    if (file.size() < out_offset || std::memcmp(file.data(), filler().data(), out_offset) != 0)
        fuzz_failure("the bytes waiting in the output buffer are written first, unchanged", text);
    r.out = file.substr(out_offset);
    return r;
}

// A simple model of what a loop gets to read: the text up to the first 0x1A, without the CRs the
// rule drops. "a\r\nb\rc" becomes "a\nb\rc" under before_lf and "a\nbc" under every. The cut comes
// first, so a CR right before 0x1A stays under before_lf.
std::string received(std::string_view file, cr_rule rule) {
    file = file.substr(0, file.find('\x1A'));
    std::string got;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' &&
            (rule == cr_rule::every || (i + 1 < file.size() && file[i + 1] == '\n')))
            continue;
        got.push_back(file[i]);
    }
    return got;
}

void fuzz_failure(const char* property, std::string_view text, std::string_view got,
                  std::string_view want) {
    std::fprintf(stderr, "\n*** property failed: %s\n", property);
    hex_line("text", text);
    if (!got.empty() || !want.empty()) {
        hex_line("got", got);
        hex_line("want", want);
    }
    // Aborting is what makes the fuzzer report the input as a crash.
    std::abort();
}

// loops[0] must be the plain loop: it runs once, at the level already active, while the others are
// forced through the levels.
void check_same_at_every_block(const loop_fn* loops, std::size_t count, const fuzz_input& f,
                               cr_rule rule, const loop_result& want) {
    // Forcing a level outlasts the call, so the level found here is put back at the end.
    const vector_level chosen = active_vector_level();
    for (std::size_t i = 0; i < count; ++i) {
        const bool plain = i == 0;
        const char* what = plain ? "the plain loop gives the same output at every block size"
                                 : "the bulk loop gives the plain loop's output";
        // The plain loop at one read size; a bulk one at two, at every
        // vector level the processor runs.
        for (unsigned level = 0; level < (plain ? 1 : VECTOR_LEVEL_COUNT); ++level) {
            if (!plain) {
                if (!vector_level_supported(static_cast<vector_level>(level))) continue;
                force_vector_level(static_cast<vector_level>(level));
            }
            for (int pass = 0; pass < (plain ? 1 : 2); ++pass) {
                const loop_result got =
                    pass == 0 ? run_loop(loops[i], f.text, rule, f.block, f.out_offset)
                              : run_loop(loops[i], f.text, rule, f.block2);
                if (got.out != want.out) fuzz_failure(what, f.text, got.out, want.out);
                if (got.status != want.status)
                    fuzz_failure(plain ? "the plain loop gives the same status at every block size"
                                       : "the bulk loop gives the plain loop's status",
                                 f.text);
            }
        }
    }
    force_vector_level(chosen);
}
