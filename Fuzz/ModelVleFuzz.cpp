// ModelVleFuzz.cpp: any bytes through both delta codecs of compressed model files, differential against
// their encoders: whatever decodes is encoded again (shortest and padded forms) and must decode to the same
// values, the shortest form never longer than what was read. Nothing reads outside the bytes.
#include "Engine/Model/MdlDelta.h"
#include "Engine/Model/Tests/MdlDeltaWriter.h"

#include <cstdlib>
#include <vector>

namespace {

void Words(const uint8_t* data, const uint8_t* end) {
    std::vector<uint16_t> values;
    const uint8_t* cursor = data;
    uint16_t value = 0;
    while (cursor < end && ExpandSignedDeltaVLEToWord(&cursor, end, &value, value)) values.push_back(value);
    for (bool padded : {false, true}) {
        std::vector<uint8_t> bytes;
        uint16_t previous = 0;
        for (uint16_t v : values) {
            MdlEncodeWord(&bytes, v, previous, padded);
            previous = v;
        }
        const uint8_t* again = bytes.data();
        previous = 0;
        for (uint16_t v : values) {
            uint16_t decoded = 0;
            if (!ExpandSignedDeltaVLEToWord(&again, bytes.data() + bytes.size(), &decoded, previous) ||
                decoded != v)
                abort();
            previous = decoded;
        }
        if (again != bytes.data() + bytes.size()) abort();
    }
}

void Dwords(const uint8_t* data, const uint8_t* end, unsigned count) {
    std::vector<uint32_t> values(count);
    uint32_t* out = values.data();
    const uint8_t* cursor = data;
    if (!ExpandUnsignedDeltaDeltaVLEToDword(&out, &cursor, end, count)) {
        if (out != values.data()) abort(); // the output does not move on failure
        return;
    }
    if (out != values.data() + count) abort();
    for (bool padded : {false, true}) {
        std::vector<uint8_t> bytes;
        MdlEncodeDwords(&bytes, values.data(), count, padded);
        if (!padded && bytes.size() > (size_t)(cursor - data)) abort();
        std::vector<uint32_t> decoded(count);
        uint32_t* again = decoded.data();
        const uint8_t* in = bytes.data();
        if (!ExpandUnsignedDeltaDeltaVLEToDword(&again, &in, bytes.data() + bytes.size(), count) ||
            decoded != values || in != bytes.data() + bytes.size())
            abort();
    }
}

} // namespace

int ModelVleFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0x10000) return 0;
    // The first byte picks how many dwords the run asks for; every byte after it is the input of both.
    Words(data + 1, data + size);
    Dwords(data + 1, data + size, data[0]);
    return 0;
}
