// PackStrings.cpp: the string-file writer: each record at the narrowest code width, optionally enciphered.
#include "Tools/Pack/Pack.h"

#include "Base/Crypt/Crypt.h"
#include "Base/Rtl/Assert.h"

namespace {

// Characters of codes 1 to 31; every other character is written as base + code - 32.
constexpr char16_t CODE_CHARS[32] = {0,   '0', '1', '2',  '3', '4', '5', '6', 's', 't', 'r',
                                     'n', 'u', 'm', '(',  ')', '[', ']', '<', '>', '%', '#',
                                     '/', ':', '-', '\'', '"', ' ', ',', '.', '!', '\n'};
constexpr unsigned HEADER_BYTES = 6;

unsigned TableCode(char16_t ch) {
    for (unsigned code = 1; code < 32; ++code)
        if (CODE_CHARS[code] == ch) return code;
    return 0;
}

unsigned BitsFor(unsigned value) {
    unsigned bits = 1;
    while (bits < 16 && (value >> bits)) ++bits;
    return bits;
}

void Put16(std::vector<uint8_t>* out, unsigned value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

} // namespace

void PackStringRecord(const PackString& string, std::vector<uint8_t>* out) {
    const std::u16string& text = string.text;
    // The base is the lowest character outside the table, so the widest code is as small as it can be.
    unsigned low = 0xFFFF, high = 0;
    bool tableOnly = true;
    unsigned maxCode = 1;
    for (char16_t ch : text) {
        ASSERT(ch >= 10);
        const unsigned code = TableCode(ch);
        if (code) {
            maxCode = code > maxCode ? code : maxCode;
            continue;
        }
        tableOnly = false;
        low = ch < low ? ch : low;
        high = ch > high ? ch : high;
    }
    const unsigned base = tableOnly ? 0 : low;
    if (!tableOnly && high - low + 32 > maxCode) maxCode = high - low + 32;
    const unsigned bits = maxCode > 0xFFFF ? 16 : BitsFor(maxCode);
    std::vector<uint8_t> payload;
    if (bits == 16 || maxCode > 0xFFFF) {
        // The full width: the text as UTF-16, which the reader recognises by base 0 and an even length.
        for (char16_t ch : text) Put16(&payload, ch);
    } else {
        uint32_t window = 0;
        unsigned held = 0;
        for (char16_t ch : text) {
            const unsigned table = TableCode(ch);
            window |= (uint32_t)(table ? table : ch - base + 32) << held;
            held += bits;
            while (held >= 8) {
                payload.push_back((uint8_t)window);
                window >>= 8;
                held -= 8;
            }
        }
        // The remaining bits are zero: the reader's extra code reads them as the end of the text.
        if (held) payload.push_back((uint8_t)window);
    }
    const bool utf16 = bits == 16 || maxCode > 0xFFFF;
    if (string.key && !payload.empty()) {
        uint8_t keyBytes[8];
        for (unsigned i = 0; i < 8; ++i) keyBytes[i] = (uint8_t)(string.key >> (8 * i));
        TArray<uint8_t> prepared;
        CryptProcessOnce(CRYPT_ALGORITHM_RC4, 0, sizeof(keyBytes), keyBytes, &prepared);
        HCryptKey cipher = CryptKeyCreate(CRYPT_ALGORITHM_RC4, prepared.Count(), prepared.Ptr());
        TArray<uint8_t> enciphered;
        CryptKeyProcess(cipher, &enciphered, (unsigned)payload.size(), payload.data());
        CryptKeyClose(cipher);
        payload.assign(enciphered.Ptr(), enciphered.Ptr() + enciphered.Count());
    }
    ASSERT(payload.size() + HEADER_BYTES <= 0xFFFF);
    Put16(out, (unsigned)(payload.size() + HEADER_BYTES));
    Put16(out, utf16 ? 0 : base);
    out->push_back((uint8_t)(utf16 ? 16 : bits));
    out->push_back(0);
    out->insert(out->end(), payload.begin(), payload.end());
}

std::vector<uint8_t> PackStringFile(const std::vector<PackString>& strings) {
    std::vector<uint8_t> out;
    for (const PackString& string : strings) PackStringRecord(string, &out);
    return out;
}
