// MdlDeltaWriter.cpp: encoders of the word and dword delta forms.
#include "Engine/Model/Tests/MdlDeltaWriter.h"

namespace {

// Magnitude bits each byte of a form carries after the first byte's 6.
void PutGroups(std::vector<uint8_t>* out, uint8_t first, uint32_t rest, const unsigned* bits,
               unsigned bytes) {
    // Bit 7 marks that another byte follows; the rest goes out lowest bits first.
    out->push_back((uint8_t)(first | (bytes > 1 ? 0x80 : 0)));
    for (unsigned b = 1; b < bytes; ++b) {
        const uint8_t group = (uint8_t)(rest & ((1u << bits[b - 1]) - 1));
        rest >>= bits[b - 1];
        out->push_back((uint8_t)(group | (b + 1 < bytes ? 0x80 : 0)));
    }
}

// With widths {7, 3}, 63 fits one byte, 64 takes two and 8192 three. Testing bytes < most first
// keeps the dword form from shifting by 32.
unsigned BytesFor(uint32_t magnitude, const unsigned* bits, unsigned most) {
    unsigned bytes = 1;
    for (unsigned shift = 6; bytes < most && (magnitude >> shift); ++bytes) shift += bits[bytes - 1];
    return bytes;
}

} // namespace

void MdlEncodeWord(std::vector<uint8_t>* out, uint16_t value, uint16_t previous, bool padded) {
    static const unsigned s_bits[] = {7, 3};
    // The casts wrap modulo 65536, so 65535 to 1 is up 2; the magnitude never exceeds 32768, which
    // fits 6 + 7 + 3 bits.
    const uint32_t up = (uint16_t)(value - previous);
    const uint32_t down = (uint16_t)(previous - value);
    const bool subtract = down < up;
    const uint32_t magnitude = subtract ? down : up;
    const unsigned bytes = padded ? 3 : BytesFor(magnitude, s_bits, 3);
    PutGroups(out, (uint8_t)((magnitude & 0x3F) | (subtract ? 0x40 : 0)), magnitude >> 6, s_bits, bytes);
}

void MdlEncodeDwords(std::vector<uint8_t>* out, const uint32_t* values, unsigned count, bool padded) {
    static const unsigned s_bits[] = {7, 7, 7, 5};
    uint32_t last = 0, beforeLast = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Repeats the last step, starting from zeros: 100, 110, 120 are predicted as 0, 200, 120,
        // giving up 100, down 90, up 0.
        const uint32_t prediction = last + (last - beforeLast);
        const uint32_t up = values[i] - prediction;
        const uint32_t down = prediction - values[i];
        const bool isUp = up <= down;
        const uint32_t magnitude = isUp ? up : down;
        const unsigned bytes = padded ? 5 : BytesFor(magnitude, s_bits, 5);
        // Here 0x40 marks an upward step, the reverse of the word form, so an exact prediction
        // writes 0x40.
        PutGroups(out, (uint8_t)((magnitude & 0x3F) | (isUp ? 0x40 : 0)), magnitude >> 6, s_bits, bytes);
        beforeLast = last;
        last = values[i];
    }
}
