// UiChCreateOrderFuzz.cpp: the saved slot order with a new character's slot inserted, from an arbitrary
// saved order, character list, new name and chosen slot. Nothing may assert; at most 129 characters (256
// bytes and a zero character) are written; a taken order holds one byte per listed character and one for the
// new one, each nonzero, with the new one's slot byte among them; a refused one leaves the output empty.
//
// Input: bytes 0-3 the slot (little-endian, signed); byte 4 the saved order's byte count n; n bytes of the
// saved order; byte 5 + n the new name's character count m, then m UTF-16 units; the rest whole 132-byte
// character entries as the account client copies them.
#include "Vq/Ui/Char/UiChCreate.h"

#include "Fuzz/FuzzInput.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok)                                                                                            \
    ((ok) ? (void)0 : FuzzCheckFailed("UiChCreateOrderFuzz", #ok, __LINE__, s_input, s_inputSize))

} // namespace

int UiChCreateOrderFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 5 + 255 + 1 + 64 + 300 * sizeof(GcCharacterEntry)) return 0;
    s_input = data;
    s_inputSize = size;
    int32_t slot;
    memcpy(&slot, data, 4);
    size_t at = 4;
    const size_t orderCount = data[at++];
    const size_t orderBytes = std::min<size_t>(orderCount, size - at);
    std::vector<uint8_t> order(data + at, data + at + orderBytes);
    at += orderBytes;
    order.resize(order.size() + 2, 0);
    std::vector<wchar> orderText(order.size() / 2 + 1, 0);
    for (size_t i = 0; i + 1 < order.size(); i += 2) orderText[i / 2] = (wchar)(order[i] | order[i + 1] << 8);
    size_t nameChars = 0;
    if (at < size) {
        const size_t wanted = data[at++];
        nameChars = std::min<size_t>(wanted, (size - at) / 2);
    }
    std::vector<wchar> name(nameChars + 1, 0);
    memcpy(name.data(), data + at, 2 * nameChars);
    at += 2 * nameChars;
    std::vector<GcCharacterEntry> entries((size - at) / sizeof(GcCharacterEntry));
    if (!entries.empty()) memcpy(entries.data(), data + at, entries.size() * sizeof(GcCharacterEntry));
    unsigned listed = 0;
    for (const GcCharacterEntry& entry : entries) listed += !entry.status && entry.name[0];

    constexpr wchar GUARD = 0xA5A5;
    std::vector<wchar> out(UI_CH_CREATE_ORDER_CHARS + 8, GUARD);
    const bool taken = UiChCreateNewOrder(orderText.data(), entries.data(), (unsigned)entries.size(),
                                          name.data(), slot, out.data());
    for (size_t i = UI_CH_CREATE_ORDER_CHARS; i < out.size(); ++i) Check(out[i] == GUARD);
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < UI_CH_CREATE_ORDER_CHARS; ++i) {
        bytes.push_back((uint8_t)(out[i] & 0xFF));
        bytes.push_back((uint8_t)(out[i] >> 8));
    }
    const size_t length = std::find(bytes.begin(), bytes.end(), 0) - bytes.begin();
    Check(length < bytes.size());
    if (!taken) {
        Check(length == 0);
        return 0;
    }
    Check(slot >= 0 && slot <= 254 && listed <= 254);
    Check(length == listed + 1);
    Check(std::find(bytes.begin(), bytes.begin() + length, (uint8_t)(slot + 1)) != bytes.begin() + length);
    return 0;
}
