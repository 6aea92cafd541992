// TextStringFileFuzz.cpp: arbitrary bytes walked as a string file and unpacked record by record, with a key
// taken from the input's first bytes when its first byte is odd. Nothing may read outside the file.
#include "Engine/Text/TextLocal.h"

#include <cstdint>
#include <cstring>
#include <vector>

int TextStringFileFuzzOneInput(const uint8_t* data, size_t size) {
    uint64_t key = 0;
    if (size >= 9 && (data[0] & 1)) {
        memcpy(&key, data + 1, 8);
        data += 9;
        size -= 9;
    }
    // A copy of exactly the file's bytes, so that the sanitizer sees any read past them.
    std::vector<uint8_t> file(data, data + size);
    TArray<uint8_t> scratch;
    TArray<wchar> text;
    unsigned offset = 0;
    while (offset < file.size() && TextRecordIsValid(file.data() + offset, (unsigned)file.size() - offset)) {
        TextRecordUnpack(file.data() + offset, key, &scratch, &text);
        if (!text.Count() || text[text.Count() - 1] != 0) __builtin_trap();
        offset += file[offset] | file[offset + 1] << 8;
    }
    return 0;
}
