// Types.h: the wide character and the few basic types every module shares.
#pragma once

#include <cstddef>
#include <cstdint>

// Wide text is UTF-16 everywhere in the program; wchar_t (32-bit here) is never used.
typedef char16_t wchar;

typedef uintptr_t unsigned_ptr;

// Number of elements of a fixed-size array.
template <typename T, size_t N> constexpr unsigned arrsize(const T (&)[N]) {
    return (unsigned)N;
}
