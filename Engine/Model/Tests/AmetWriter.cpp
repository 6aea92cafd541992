// AmetWriter.cpp: lays an effect file out as header, arrays, records and strings, every offset relative to
// its own field.
#include "Engine/Model/Tests/AmetWriter.h"

#include <cstring>

namespace {

// Turns an AmetDesc into the bytes of an effect file by growing one vector from front to back.
// AmetWrite reserves a zeroed header, slot list or table first, then appends the data it refers to
// and patches each offset field with the distance from that field. WriteEffect and WriteEntry
// append to the same AmetOut, so the order of calls decides the layout. Texts are only queued on
// the way; Strings appends them at the end and fills their slots.
struct AmetOut {
    std::vector<uint8_t> bytes;
    struct Pending {
        uint32_t slot;
        std::u16string wide;
        std::string narrow;
        bool isWide;
    };
    std::vector<Pending> strings;

    uint32_t Here() const { return (uint32_t)bytes.size(); }
    void Put(uint32_t value) { bytes.insert(bytes.end(), (uint8_t*)&value, (uint8_t*)&value + 4); }
    void PutAt(uint32_t at, uint32_t value) { memcpy(bytes.data() + at, &value, 4); }
    // The field must already be in bytes, as PutAt overwrites and does not grow the vector. The
    // key list starts right after the 76-byte header, so the field at 20 holds 76 - 20 = 56.
    void Link(uint32_t field, uint32_t target) { PutAt(field, target - field); }
    // count words at an offset stored at field.
    void Words(uint32_t field, const std::vector<uint32_t>& words) {
        // Linked before the first Put, while Here() is still the start of the list. An empty list
        // links to the current end.
        Link(field, Here());
        for (uint32_t w : words) Put(w);
    }
    // count offset slots at an offset stored at field; answers the first slot.
    uint32_t Slots(uint32_t field, size_t count) {
        const uint32_t first = Here();
        Link(field, first);
        for (size_t i = 0; i < count; ++i) Put(0);
        return first;
    }
    void Later(uint32_t slot, const std::u16string& text) { strings.push_back({slot, text, {}, true}); }
    void Later(uint32_t slot, const std::string& text) { strings.push_back({slot, {}, text, false}); }
    void Strings() {
        for (const Pending& p : strings) {
            Link(p.slot, Here());
            if (p.isWide) {
                for (char16_t c : p.wide) bytes.insert(bytes.end(), (uint8_t*)&c, (uint8_t*)&c + 2);
                bytes.insert(bytes.end(), 2, 0);
            } else {
                bytes.insert(bytes.end(), p.narrow.begin(), p.narrow.end());
                bytes.push_back(0);
            }
        }
    }
};

template <class F> std::vector<uint32_t> Column(const std::vector<AmetDescLayer>& layers, F f) {
    std::vector<uint32_t> out;
    for (const AmetDescLayer& l : layers) out.push_back(f(l));
    return out;
}

// Appends a 28-byte record (flags, layer count, five offsets) and then one array per layer member.
// With two layers the first array starts at at + 28, so the field at + 8 holds 20; the next starts
// at at + 36, so at + 12 holds 24.
void WriteEffect(AmetOut* out, const AmetDescEffect& e) {
    const uint32_t at = out->Here();
    out->Put(e.flags);
    out->Put((uint32_t)e.layers.size());
    for (int i = 0; i < 5; ++i) out->Put(0);
    out->Words(at + 8, Column(e.layers, [](const AmetDescLayer& l) { return l.op; }));
    out->Words(at + 12, Column(e.layers, [](const AmetDescLayer& l) { return l.texType; }));
    out->Words(at + 16, Column(e.layers, [](const AmetDescLayer& l) { return l.texIndex; }));
    out->Words(at + 20, Column(e.layers, [](const AmetDescLayer& l) { return l.flags; }));
    out->Words(at + 24, Column(e.layers, [](const AmetDescLayer& l) { return (uint32_t)l.texArray; }));
}

// Fills a 32-byte record that the caller has already reserved. One count serves texType and
// texIndex, another the three constant lists, so lists that share a count need equal lengths.
// Without ids, an empty path leaves the first word 0.
void WriteEntry(AmetOut* out, uint32_t at, const AmetDescEntry& e, bool ids) {
    if (ids)
        out->PutAt(at, e.fileId);
    else if (!e.path.empty())
        out->Later(at, e.path);
    out->PutAt(at + 4, (uint32_t)e.texType.size());
    out->PutAt(at + 16, (uint32_t)e.constKind.size());
    out->Words(at + 8, e.texType);
    out->Words(at + 12, e.texIndex);
    out->Words(at + 20, e.constName);
    out->Words(at + 24, e.constKind);
    out->Words(at + 28, e.constValue);
}

} // namespace

std::vector<uint8_t> AmetWrite(const AmetDesc& d) {
    AmetOut out;
    const bool ids = d.flags & 1;
    const size_t binaries = ids ? d.binaryIds.size() : d.binaryPaths.size();
    const size_t textures = ids ? d.texIds.size() : d.texPaths.size();
    out.bytes.assign(76, 0);
    out.PutAt(0, 0x54454D41);
    out.PutAt(4, 1);
    out.PutAt(8, 12);
    out.PutAt(12, d.flags);
    out.PutAt(16, (uint32_t)d.effects.size());
    out.PutAt(24, (uint32_t)d.effects.size());
    out.PutAt(32, (uint32_t)binaries);
    out.PutAt(44, (uint32_t)d.constNames.size());
    out.PutAt(52, (uint32_t)textures);
    out.PutAt(60, (uint32_t)d.colors.size());
    out.PutAt(68, (uint32_t)d.constValues.size());

    std::vector<uint32_t> keys;
    for (const AmetDescEffect& e : d.effects) keys.push_back(e.key);
    out.Words(20, keys);
    const uint32_t effectSlots = out.Slots(28, d.effects.size());
    for (size_t i = 0; i < d.effects.size(); ++i) {
        // Linked before WriteEffect runs, because that call moves the end past the record and its
        // arrays.
        out.Link(effectSlots + 4 * (uint32_t)i, out.Here());
        WriteEffect(&out, d.effects[i]);
    }
    if (ids) {
        out.Words(36, d.binaryIds);
    } else {
        const uint32_t slots = out.Slots(36, binaries);
        for (size_t i = 0; i < binaries; ++i) out.Later(slots + 4 * (uint32_t)i, d.binaryPaths[i]);
    }
    const uint32_t tableSlots = out.Slots(40, d.effects.size());
    for (size_t e = 0; e < d.effects.size(); ++e) {
        const uint32_t table = out.Here();
        out.Link(tableSlots + 4 * (uint32_t)e, table);
        // The whole row of records is reserved before any is filled, since WriteEntry appends its
        // lists behind the row.
        out.bytes.insert(out.bytes.end(), 32 * binaries, 0);
        for (size_t b = 0; b < binaries; ++b) {
            const AmetDescEntry empty;
            const bool given = e < d.entries.size() && b < d.entries[e].size();
            WriteEntry(&out, table + 32 * (uint32_t)b, given ? d.entries[e][b] : empty, ids);
        }
    }
    const uint32_t nameSlots = out.Slots(48, d.constNames.size());
    for (size_t i = 0; i < d.constNames.size(); ++i) out.Later(nameSlots + 4 * (uint32_t)i, d.constNames[i]);
    if (ids) {
        out.Words(56, d.texIds);
    } else {
        const uint32_t slots = out.Slots(56, textures);
        for (size_t i = 0; i < textures; ++i) out.Later(slots + 4 * (uint32_t)i, d.texPaths[i]);
    }
    out.Words(64, d.colors);
    std::vector<uint32_t> values;
    // The count at 68 is in groups of four: two values give a count of 2 and eight words here.
    for (const auto& v : d.constValues) values.insert(values.end(), v.begin(), v.end());
    out.Words(72, values);
    // Everything before this point is a multiple of four bytes long, so texts of odd length cannot
    // shift any words.
    out.Strings();
    return out.bytes;
}
