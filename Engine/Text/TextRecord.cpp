// TextRecord.cpp: one record of a string file: its validity, deciphering and unpacking of its characters.
#include "Engine/Text/TextLocal.h"

#include "Base/Crypt/Crypt.h"

namespace {

// Characters of codes 1 to 31.
constexpr wchar CODE_CHARS[32] = {0,   '0', '1', '2',  '3', '4', '5', '6', 's', 't', 'r',
                                  'n', 'u', 'm', '(',  ')', '[', ']', '<', '>', '%', '#',
                                  '/', ':', '-', '\'', '"', ' ', ',', '.', '!', '\n'};

// Built from single bytes, low byte first, so the result does not depend on the host's byte order
// and p needs no alignment.
uint16_t Get16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

} // namespace

// Guards TextRecordUnpack, which checks nothing itself: a size below the header would wrap its
// unsigned payload length. The length test comes first so that the header is read only when it is
// there.
bool TextRecordIsValid(const uint8_t* data, unsigned bytes) {
    if (bytes < TEXT_RECORD_HEADER_BYTES) return false;
    const unsigned size = Get16(data);
    const unsigned bits = data[4];
    // A size below the header would never advance the walk; bits 0 would divide by zero.
    return size >= TEXT_RECORD_HEADER_BYTES && size <= bytes && bits >= 1 && bits <= 16;
}

// Needs a record that passed TextRecordIsValid. The record stays untouched, deciphered bytes go to
// scratch, and text is left zero-terminated on every path.
void TextRecordUnpack(const uint8_t* record, uint64_t key, TArray<uint8_t>* scratch, TArray<wchar>* text) {
    const unsigned size = Get16(record);
    const wchar base = Get16(record + 2);
    const unsigned bits = record[4];
    const unsigned bytes = size - TEXT_RECORD_HEADER_BYTES;
    const uint8_t* payload = record + TEXT_RECORD_HEADER_BYTES;
    // A zero key means the payload is used as it stands; otherwise the key's eight bytes go in
    // lowest first.
    if (key && bytes) {
        uint8_t keyBytes[8];
        for (unsigned i = 0; i < 8; ++i) keyBytes[i] = (uint8_t)(key >> (8 * i));
        TArray<uint8_t> prepared;
        CryptProcessOnce(CRYPT_ALGORITHM_RC4, 0, sizeof(keyBytes), keyBytes, &prepared);
        HCryptKey cipher = CryptKeyCreate(CRYPT_ALGORITHM_RC4, prepared.Count(), prepared.Ptr());
        CryptKeyProcess(cipher, scratch, bytes, payload);
        CryptKeyClose(cipher);
        payload = scratch->Ptr();
    }
    text->Trim(0);
    // Raw 16-bit characters are copied without the code table. An odd byte count falls through to
    // the general path.
    if (base == 0 && bits == 16 && bytes % 2 == 0) {
        wchar* out = text->New(bytes / 2 + 1);
        for (unsigned i = 0; i < bytes / 2; ++i) out[i] = Get16(payload + 2 * i);
        out[bytes / 2] = 0;
        return;
    }
    // Codes read least significant bit first; bits beyond the payload read as zero.
    const unsigned codes = bytes * 8 / bits + 1;
    // The extra code picks up leftover bits: 3 bytes at 6 bits give 24 / 6 + 1 = 5 codes, the
    // fifth all zero, which ends the text. One more element leaves room for the terminator below.
    wchar* out = text->New(codes + 1);
    uint32_t window = 0;
    unsigned held = 0;
    unsigned next = 0;
    for (unsigned i = 0; i < codes; ++i) {
        // At most 15 bits are held before a byte is added, so the window never holds more than 23
        // of its 32 bits.
        while (held < bits) {
            window |= (uint32_t)(next < bytes ? payload[next] : 0) << held;
            ++next;
            held += 8;
        }
        const unsigned code = window & ((1u << bits) - 1);
        window >>= bits;
        held -= bits;
        // Codes from 32 up count from base: with base 0x4E00, code 40 gives 0x4E08.
        out[i] = code < 32 ? CODE_CHARS[code] : (wchar)(base + code - 32);
        // Code 0 has just stored the table's zero, so trimming to i + 1 keeps the terminator as
        // the last element.
        if (!code) {
            text->Trim(i + 1);
            return;
        }
    }
    out[codes] = 0;
}
