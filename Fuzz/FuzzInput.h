// FuzzInput.h: what the fuzzers that read their input as a stream of actions share: a reader that gives 0 past
// the end, and the failed check that names the fuzzer and the line and prints the whole input in hex (a
// reproducer even where the crash file is lost) before it aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct FuzzReader {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Unit() { return (uint16_t)(Byte() | Byte() << 8); }
    // Four bytes, the first the highest.
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | Byte();
        return w;
    }
    // Mostly a value of the table; byte 255 takes the next four bytes as they are.
    template <size_t N> uint32_t Pick(const uint32_t (&table)[N]) {
        const uint8_t pick = Byte();
        return pick == 255 ? Word() : table[pick % N];
    }
};

[[noreturn]] inline void FuzzCheckFailed(const char* fuzzer, const char* what, int line, const uint8_t* input,
                                         size_t inputSize) {
    fprintf(stderr, "%s: check failed at line %d: %s\ninput:", fuzzer, line, what);
    for (size_t i = 0; i < inputSize; ++i) fprintf(stderr, " %02x", input[i]);
    fprintf(stderr, "\n");
    abort();
}
