// AcctTemplate.cpp: the template codes' bit stream, spelled six bits a character, and the skill and
// equipment layouts written into it and checked when read back.
#include "Vq/Account/AcctTemplate.h"

#include "Base/Rtl/Assert.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// A character's place is its value: A is 0, a is 26, 0 is 52 and / is 63. The order is that of
// Base64, but the bits are packed least significant first, so a Base64 decoder gives other bytes.
constexpr char ACCT_TEMPLATE_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The first four bits of a code. These two values are followed by four zero bits; with other
// headers the body starts right after the first four.
constexpr unsigned ACCT_TEMPLATE_TYPE_SKILL = 14;
constexpr unsigned ACCT_TEMPLATE_TYPE_EQUIP = 15;
constexpr unsigned ACCT_TEMPLATE_OLD_EQUIP = 1; // the header of an equipment code of the older form
// Cannot be taken for a character's value, since those end at 63.
constexpr unsigned ACCT_TEMPLATE_NO_VALUE = 0xFF;
constexpr unsigned ACCT_TEMPLATE_MAX_RANK = 12;
constexpr unsigned ACCT_TEMPLATE_NO_PROFESSION = 11; // an attribute of no profession
constexpr unsigned ACCT_TEMPLATE_COLORS = 14;
constexpr unsigned ACCT_TEMPLATE_BAD_COLOR = 1;
constexpr unsigned ACCT_TEMPLATE_SLOT_BITS = 3;

// Wraps the array because a function cannot return a bare array by value.
struct AcctTemplateValues {
    uint8_t value[256];
};
constexpr AcctTemplateValues AcctTemplateMakeValues() {
    AcctTemplateValues values = {};
    // Marks all 256 entries as outside the alphabet before the 64 real ones are filled in. That
    // includes the terminator, so decoding stops at the end of a string.
    for (unsigned i = 0; i < 256; ++i) values.value[i] = ACCT_TEMPLATE_NO_VALUE;
    for (unsigned i = 0; i < 64; ++i) values.value[(unsigned char)ACCT_TEMPLATE_ALPHABET[i]] = (uint8_t)i;
    return values;
}
constexpr AcctTemplateValues ACCT_TEMPLATE_VALUES = AcctTemplateMakeValues();

inline unsigned AcctTemplateCharValue(char ch) {
    // The cast matters where char is signed: a byte above 127 would otherwise index before the
    // table.
    return ACCT_TEMPLATE_VALUES.value[(unsigned char)ch];
}
inline unsigned AcctTemplateCharValue(wchar ch) {
    // Wide characters beyond the table are tested first and count as outside the alphabet.
    return ch < 256 ? ACCT_TEMPLATE_VALUES.value[ch] : ACCT_TEMPLATE_NO_VALUE;
}

// Why a bound: no body reads more than about 530 bits (twelve attributes of 23 bits and eight skills of 23;
// seven items of 69), so characters beyond the first 128 (768 bits) can change nothing but the length of a
// stream that is long enough already.
constexpr unsigned ACCT_TEMPLATE_READ_CHARS = 128;
// Bytes of the stream of that many characters, and room behind them for the reader's 8-byte loads.
constexpr unsigned ACCT_TEMPLATE_READ_BYTES = ACCT_TEMPLATE_READ_CHARS * 6 / 8 + 16;

// The stream of a code: its characters up to the first one outside the alphabet (or maxChars), six bits
// each, least significant first, padded with zero bits to a whole byte, with zero bytes behind it.
template <typename TChar> class CAcctTemplateBits {
public:
    CAcctTemplateBits(const TChar* text, unsigned maxChars) {
        const unsigned limit = maxChars < ACCT_TEMPLATE_READ_CHARS ? maxChars : ACCT_TEMPLATE_READ_CHARS;
        // Four entries more than the limit, because the loop below takes whole groups: with 5
        // characters the second group reads entries 4 to 7.
        uint8_t values[ACCT_TEMPLATE_READ_CHARS + 4];
        unsigned chars = 0;
        for (; chars < limit; ++chars) {
            const unsigned value = AcctTemplateCharValue(text[chars]);
            if (value == ACCT_TEMPLATE_NO_VALUE) break;
            values[chars] = (uint8_t)value;
        }
        memset(values + chars, 0, 4);
        // Why four characters at a time: the groups do not depend on each other, so they pack in parallel.
        unsigned bytes = 0;
        for (unsigned at = 0; at < chars; at += 4, bytes += 3) {
            uint32_t four;
            memcpy(&four, values + at, 4); // little-endian: the first character's value in the low byte
            // The four values start at bits 0, 8, 16 and 24, and shifting by 0, 2, 4 and 6 closes
            // the gaps to bits 0, 6, 12 and 18. For "ABAA" the second value 1 makes four 0x100,
            // and the group becomes 0x40.
            const uint32_t group =
                (four & 0x3F) | (four >> 2 & 0xFC0) | (four >> 4 & 0x3F000) | (four >> 6 & 0xFC0000);
            // Writes four bytes but moves on by three. The fourth is zero, since a group has 24
            // bits, and the next group or the memset below overwrites it.
            memcpy(m_bytes + bytes, &group, 4);
        }
        // At the limit of 128 characters bytes is 96, and these 16 fill m_bytes exactly. They let
        // an 8-byte load that starts in the last byte of the stream stay inside the array.
        memset(m_bytes + bytes, 0, 16);
        // Rounded up to whole bytes because the writer spells whole bytes: one byte takes two
        // characters, or 12 bits, counted here as 16. An empty text gives 0, so the first read
        // fails.
        m_totalBits = (6 * chars + 7) / 8 * 8;
    }

    const uint8_t* Bytes() const { return m_bytes; }
    unsigned TotalBits() const { return m_totalBits; }

private:
    uint8_t m_bytes[ACCT_TEMPLATE_READ_BYTES];
    unsigned m_totalBits = 0;
};

// A read position in a stream: a small value that the readers keep in registers.
struct CAcctTemplateCursor {
    // Points into the CAcctTemplateBits it was made from, which must outlive the cursor.
    const uint8_t* bytes;
    unsigned totalBits;
    unsigned position;

    uint32_t Read(unsigned bitCount) {
        const unsigned at = position;
        // Moves on even when the bits are not there, so Failed still reports the overrun after
        // later reads. The readers can therefore run through a whole body and test once at the
        // end.
        position += bitCount;
        if (at >= totalBits) return 0;
        uint64_t word;
        // Relies on little-endian order, like the packing above. A read of 4 bits at position 10
        // loads from byte 1 and shifts by 2. At most 7 bits are lost to the shift, so the 64-bit
        // word covers fields of up to 32 bits.
        memcpy(&word, bytes + (at >> 3), sizeof(word));
        // Why: the bytes past the stream are zero, so a read over the end gets its missing bits as 0.
        return (uint32_t)((word >> (at & 7)) & ((1ull << bitCount) - 1));
    }
    // A read ran past the end of the stream.
    bool Failed() const { return position > totalBits; }
};

// The writer of a code: fields least significant bit first, then spelled six bits a character.
class CAcctTemplateWriter {
public:
    void Write(unsigned bitCount, uint32_t value) {
        // A value too wide for its field would be cut without notice and read back as another one.
        // The test for 32 comes first because shifting a 32-bit value by 32 is undefined.
        ASSERT(bitCount <= 32 && !(bitCount < 32 && (value >> bitCount)) &&
               "!(value & ~MathBitMaskCreate(bitCount))");
        for (unsigned bit = 0; bit < bitCount; ++bit, ++m_bits) {
            ASSERT(m_bits < 8 * sizeof(m_bytes));
            // Sets ones and leaves zeros alone, which works because m_bytes starts cleared. The
            // skill header, 14 and then 0 in four bits each, makes the first byte 0x0E.
            if ((value >> bit) & 1) m_bytes[m_bits >> 3] |= (uint8_t)(1u << (m_bits & 7));
        }
    }
    unsigned Spell(wchar* dest, unsigned destChars) const {
        const unsigned bytes = (m_bits + 7) / 8;
        // Whole bytes first, then whole characters: 20 bits take 3 bytes, and those take 4
        // characters. The result excludes the terminator, so dest needs one more.
        const unsigned chars = (8 * bytes + 5) / 6;
        ASSERT(dest && destChars > chars);
        for (unsigned i = 0; i < chars; ++i) {
            const unsigned at = 6 * i;
            unsigned value = m_bytes[at >> 3] >> (at & 7);
            // Six bits starting after bit 2 reach into the next byte. The second character starts
            // at bit 6, takes 2 bits from byte 0 and adds byte 1 shifted left by 2. The bound
            // skips the next byte when there is none.
            if ((at & 7) > 2 && (at >> 3) + 1 < sizeof(m_bytes))
                value |= (unsigned)m_bytes[(at >> 3) + 1] << (8 - (at & 7));
            dest[i] = (wchar)ACCT_TEMPLATE_ALPHABET[value & 63];
        }
        dest[chars] = 0;
        return chars;
    }

private:
    uint8_t m_bytes[ACCOUNT_TEMPLATE_CODE_CHARS] = {};
    unsigned m_bits = 0;
};

unsigned AcctTemplateBitLength(uint32_t value) {
    return (unsigned)std::bit_width(value);
}

// ---- Skill body ----

bool AcctTemplateProfessionFits(unsigned profession, const AccountTemplateDataSkill& data) {
    // A secondary profession of 0 would match profession 0, so the skill check tests for 0 before
    // calling this.
    return profession == data.profPrimary || profession == data.profSecondary;
}

bool AcctTemplateReadSkillBody(CAcctTemplateCursor bits, AccountTemplateDataSkill* out) {
    // Why copies: the reader and the fields stay in registers, as no store through out can reach them.
    AccountTemplateDataSkill fields = {};
    AccountTemplateDataSkill* data = &fields;
    // Picks the width of both professions: 4, 6, 8 or 10 bits.
    const unsigned p = bits.Read(2);
    data->profPrimary = bits.Read(2 * p + 4);
    data->profSecondary = bits.Read(2 * p + 4);
    data->attribCount = bits.Read(4);
    const unsigned a = bits.Read(4);
    // The count comes from the code and can reach 15, so the loop is held to the arrays' size. A
    // count that large is refused below.
    const unsigned attribs = std::min(data->attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    for (unsigned i = 0; i < attribs; ++i) {
        data->attrib[i] = bits.Read(a + 4);
        data->attribValue[i] = bits.Read(4);
    }
    const unsigned s = bits.Read(4);
    // The eight skills share one width, from 8 to 23 bits depending on s.
    for (uint32_t& skill : data->skill) skill = bits.Read(s + 8);

    // The checks start after the whole body is read. A body that ran out has zeros in its later
    // fields, which may pass here; Failed at the end still refuses it.
    bool valid = data->profPrimary >= 1 && data->profPrimary < CHAR_PROFESSIONS &&
                 data->profSecondary < CHAR_PROFESSIONS && data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS;
    for (unsigned i = 0; valid && i < attribs; ++i) {
        const unsigned attrib = data->attrib[i];
        // Why first: the attribute's profession is only asked of an id the table holds (its accessor
        // asserts).
        if (data->attribValue[i] > ACCT_TEMPLATE_MAX_RANK || attrib >= CONST_ATTRIBS) {
            valid = false;
            break;
        }
        // An attribute must belong to one of the two professions, and one marked as primary must
        // belong to the first: the secondary profession does not bring its primary attribute
        // along.
        const unsigned profession = ConstAttribGetProfession(attrib);
        if (profession == ACCT_TEMPLATE_NO_PROFESSION || !AcctTemplateProfessionFits(profession, *data))
            valid = false;
        else if (ConstAttribIsPrimary(attrib) && profession != data->profPrimary)
            valid = false;
    }
    for (unsigned i = 0; valid && i < ACCOUNT_TEMPLATE_SKILLS; ++i) {
        const unsigned skill = data->skill[i];
        // 0 is an empty slot and fits any character. The id is then held below SKILLS before its
        // row is fetched.
        if (!skill) continue;
        if (skill >= SKILLS) {
            valid = false;
            break;
        }
        const ConstSkillData* row = ConstSkillGetData(skill);
        // A row of profession 0 is open to everyone; other skills need one of the two professions.
        if (row->skillClass != 1 || (row->profession && !AcctTemplateProfessionFits(row->profession, *data)))
            valid = false;
    }
    *out = fields;
    // The fields have gone to out even when the result is false, so callers clear or drop them.
    return valid && !bits.Failed();
}

// ---- Equipment body ----

bool AcctTemplateReadEquipBody(CAcctTemplateCursor bits, AccountTemplateDataEquip* out) {
    AccountTemplateDataEquip fields = {};
    AccountTemplateDataEquip* data = &fields;
    // The widths of item and modifier ids come from the code itself, so it can still be read after
    // the tables grow and ids need more bits.
    const unsigned w = bits.Read(4);
    const unsigned m = bits.Read(4);
    // Three bits hold at most 7 items and the two bits of modifierCount at most 3 modifiers, which
    // keeps both loops inside their arrays.
    data->count = bits.Read(3);
    bool valid = true;
    for (unsigned i = 0; i < data->count; ++i) {
        AccountTemplateEquipItem& item = data->items[i];
        item.slot = bits.Read(ACCT_TEMPLATE_SLOT_BITS);
        item.item = bits.Read(w);
        item.modifierCount = bits.Read(2);
        item.color = bits.Read(4);
        for (unsigned k = 0; k < item.modifierCount; ++k) {
            item.modifiers[k] = bits.Read(m);
            // Marks the code as bad but keeps reading, so the cursor stays in step with the
            // layout.
            if (item.modifiers[k] >= ITEM_PVP_UNLOCK_COUNT) valid = false;
        }
        if (item.item >= ITEM_PVP_ITEM_COUNT || item.modifierCount > ACCOUNT_TEMPLATE_MODIFIERS ||
            item.color >= ACCT_TEMPLATE_COLORS || item.color == ACCT_TEMPLATE_BAD_COLOR)
            valid = false;
    }
    *out = fields;
    return valid && !bits.Failed();
}

// ---- Headers ----

template <typename TChar>
unsigned AcctTemplateDecodeSkill(const TChar* code, unsigned chars, AccountTemplateDataSkill* data,
                                 unsigned* error) {
    ASSERT(code && data);
    const CAcctTemplateBits<TChar> stream(code, chars);
    CAcctTemplateCursor bits = {stream.Bytes(), stream.TotalBits(), 0};
    const unsigned header = bits.Read(4);
    // Refuses the equipment header at once. Header 14 must be followed by four zero bits; other
    // headers are read as the older form, with the body starting at bit 4.
    bool valid = header != ACCT_TEMPLATE_TYPE_EQUIP;
    if (valid && header == ACCT_TEMPLATE_TYPE_SKILL) valid = bits.Read(4) == 0;
    valid = valid && AcctTemplateReadSkillBody(bits, data);
    // Clears what the body reader left, so a caller that ignores the result sees an empty template
    // and not a half-checked one.
    if (!valid) memset(data, 0, sizeof(*data));
    if (error) *error = valid ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_DECODE;
    return valid;
}

template <typename TChar>
unsigned AcctTemplateDecodeEquip(const TChar* code, unsigned chars, AccountTemplateDataEquip* data,
                                 unsigned* error) {
    ASSERT(code && data);
    const CAcctTemplateBits<TChar> stream(code, chars);
    CAcctTemplateCursor bits = {stream.Bytes(), stream.TotalBits(), 0};
    const unsigned header = bits.Read(4);
    // Takes header 15 with its four zero bits, and other headers except 14 as the older form with
    // the body at bit 4.
    bool valid = header != ACCT_TEMPLATE_TYPE_SKILL;
    if (valid && header == ACCT_TEMPLATE_TYPE_EQUIP) valid = bits.Read(4) == 0;
    valid = valid && AcctTemplateReadEquipBody(bits, data);
    if (!valid) memset(data, 0, sizeof(*data));
    if (error) *error = valid ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_DECODE;
    return valid;
}

} // namespace

// Writes the fields in the order AcctTemplateReadSkillBody reads them, so a change to one must be
// made in both. Only ranges are checked here; that attributes and skills suit the professions is
// checked on reading.
unsigned AcctTemplateSkillToCode(const AccountTemplateDataSkill& data, wchar* dest, unsigned destChars) {
    ASSERT(dest && destChars >= ACCOUNT_TEMPLATE_CODE_CHARS);
    ASSERT(data.profPrimary < CHAR_PROFESSIONS && "data.profPrimary < CHAR_PROFESSIONS");
    ASSERT(data.profSecondary < CHAR_PROFESSIONS && "data.profSecondary < CHAR_PROFESSIONS");
    ASSERT(data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS && "data.attribCount < arrsize(data.attrib)");
    CAcctTemplateWriter writer;
    writer.Write(4, ACCT_TEMPLATE_TYPE_SKILL);
    writer.Write(4, 0);

    const unsigned profBits = AcctTemplateBitLength(std::max({data.profPrimary, data.profSecondary, 1u}));
    // The smallest p whose 2 * p + 4 bits hold both professions: lengths up to 4 give 0, 5 and 6
    // give 1, 7 and 8 give 2.
    const unsigned p = profBits < 5 ? 0 : (profBits - 3) / 2;
    ASSERT(p < 4 && "bitCountEncoding < 4");
    writer.Write(2, p);
    writer.Write(2 * p + 4, data.profPrimary);
    writer.Write(2 * p + 4, data.profSecondary);

    uint32_t widest = 1;
    for (unsigned i = 0; i < data.attribCount; ++i) {
        ASSERT(data.attrib[i] < CONST_ATTRIBS && "data.attrib[i] < CONST_ATTRIBS");
        ASSERT(data.attribValue[i] <= ACCT_TEMPLATE_MAX_RANK && "data.attribValue[i] <= 12");
        widest = std::max(widest, data.attrib[i]);
    }
    const unsigned attribBits = AcctTemplateBitLength(widest);
    // The widest id sets the width for the whole list. A highest attribute of 44 needs 6 bits, so
    // a is 2 and the ids take a + 4 = 6 bits.
    const unsigned a = attribBits < 5 ? 0 : attribBits - 4;
    ASSERT(a < 16 && "bitCountEncoding < 16");
    writer.Write(4, data.attribCount);
    writer.Write(4, a);
    for (unsigned i = 0; i < data.attribCount; ++i) {
        writer.Write(a + 4, data.attrib[i]);
        writer.Write(4, data.attribValue[i]);
    }

    widest = 1;
    for (uint32_t skill : data.skill) {
        ASSERT(skill < SKILLS && "skill < SKILLS");
        widest = std::max(widest, skill);
    }
    const unsigned skillBits = AcctTemplateBitLength(widest);
    // Ids below 256 keep the minimum of 8 bits. A highest skill of 1000 needs 10 bits, so s is 2.
    const unsigned s = skillBits < 9 ? 0 : skillBits - 8;
    ASSERT(s < 16 && "bitCountEncoding < 16");
    writer.Write(4, s);
    for (uint32_t skill : data.skill) writer.Write(s + 8, skill);
    return writer.Spell(dest, destChars);
}

unsigned AcctTemplateEquipToCode(const AccountTemplateDataEquip& data, wchar* dest, unsigned destChars) {
    ASSERT(dest && destChars >= ACCOUNT_TEMPLATE_CODE_CHARS);
    ASSERT(data.count <= ACCOUNT_TEMPLATE_ITEMS && "data.count <= arrsize(data.items)");
    // Sized from the tables, not from the items present, so codes written with the same tables use
    // the same widths. Both widths go into four bits, hence the limit of 16.
    const unsigned w = AcctTemplateBitLength(ITEM_PVP_ITEM_COUNT + 1);
    const unsigned m = AcctTemplateBitLength(ITEM_PVP_UNLOCK_COUNT + 1);
    ASSERT(w < 16 && "bitCountPvpItemIndex < 16");
    ASSERT(m < 16 && "bitCountUnlockId < 16");
    CAcctTemplateWriter writer;
    writer.Write(4, ACCT_TEMPLATE_TYPE_EQUIP);
    writer.Write(4, 0);
    writer.Write(4, w);
    writer.Write(4, m);
    writer.Write(3, data.count);
    for (unsigned i = 0; i < data.count; ++i) {
        const AccountTemplateEquipItem& item = data.items[i];
        // Why these bounds: they are what the decoders accept, so every code written here reads back.
        ASSERT(item.slot < (1u << ACCT_TEMPLATE_SLOT_BITS) && "item.slot < 8");
        ASSERT(item.item < ITEM_PVP_ITEM_COUNT && "item.item < ITEM_PVP_ITEM_COUNT");
        ASSERT(item.modifierCount <= ACCOUNT_TEMPLATE_MODIFIERS && "item.modifierCount <= 3");
        ASSERT(item.color < ACCT_TEMPLATE_COLORS && item.color != ACCT_TEMPLATE_BAD_COLOR && "item.color");
        writer.Write(ACCT_TEMPLATE_SLOT_BITS, item.slot);
        writer.Write(w, item.item);
        writer.Write(2, item.modifierCount);
        writer.Write(4, item.color);
        for (unsigned k = 0; k < item.modifierCount; ++k) {
            ASSERT(item.modifiers[k] < ITEM_PVP_UNLOCK_COUNT && "modifier < ITEM_PVP_UNLOCK_COUNT");
            writer.Write(m, item.modifiers[k]);
        }
    }
    return writer.Spell(dest, destChars);
}

// Takes no length: reading stops at the terminator, at another character outside the alphabet, or
// after 128 characters.
unsigned AcctTemplateSkillFromCode(const wchar* code, AccountTemplateDataSkill* data, unsigned* error) {
    return AcctTemplateDecodeSkill(code, ACCT_TEMPLATE_READ_CHARS, data, error);
}
unsigned AcctTemplateEquipFromCode(const wchar* code, AccountTemplateDataEquip* data, unsigned* error) {
    return AcctTemplateDecodeEquip(code, ACCT_TEMPLATE_READ_CHARS, data, error);
}
unsigned AcctTemplateSkillFromCode(const char* code, unsigned chars, AccountTemplateDataSkill* data,
                                   unsigned* error) {
    // For text without a terminator, such as a file's content. A line break at its end lies
    // outside the alphabet and ends the code.
    return AcctTemplateDecodeSkill(code, chars, data, error);
}
unsigned AcctTemplateEquipFromCode(const char* code, unsigned chars, AccountTemplateDataEquip* data,
                                   unsigned* error) {
    return AcctTemplateDecodeEquip(code, chars, data, error);
}

unsigned AcctTemplateClassifyCode(const wchar* code) {
    ASSERT(code);
    const CAcctTemplateBits<wchar> stream(code, ACCT_TEMPLATE_READ_CHARS);
    CAcctTemplateCursor bits = {stream.Bytes(), stream.TotalBits(), 0};
    const unsigned header = bits.Read(4);
    // Header 1 is the one older header taken as equipment here; the rest are tried as skill codes.
    bool equip = header == ACCT_TEMPLATE_OLD_EQUIP;
    if (header == ACCT_TEMPLATE_TYPE_SKILL || header == ACCT_TEMPLATE_TYPE_EQUIP) {
        if (bits.Read(4) != 0) return ACCOUNT_TEMPLATE_CODE_NEITHER;
        equip = header == ACCT_TEMPLATE_TYPE_EQUIP;
    }
    if (equip) {
        // Filled by the body reader and then dropped: a code gets its kind only when its whole
        // body passes, not by its header alone.
        AccountTemplateDataEquip data = {};
        return AcctTemplateReadEquipBody(bits, &data) ? ACCOUNT_TEMPLATE_CODE_EQUIP
                                                      : ACCOUNT_TEMPLATE_CODE_NEITHER;
    }
    AccountTemplateDataSkill data = {};
    return AcctTemplateReadSkillBody(bits, &data) ? ACCOUNT_TEMPLATE_CODE_SKILL
                                                  : ACCOUNT_TEMPLATE_CODE_NEITHER;
}

unsigned AcctTemplateUsesSecondary(const AccountTemplateDataSkill& data) {
    if (!data.profSecondary) return 0;
    // Why the bound: the count is the caller's, and the arrays hold twelve.
    for (unsigned i = std::min(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS); i-- > 0;) {
        // The id is tested first because the data may come from a caller unchecked, and the
        // accessor asserts on ids outside the table.
        if (data.attrib[i] < CONST_ATTRIBS && ConstAttribGetProfession(data.attrib[i]) == data.profSecondary)
            return 1;
    }
    for (unsigned i = ACCOUNT_TEMPLATE_SKILLS; i-- > 0;) {
        if (data.skill[i] < SKILLS && ConstSkillGetData(data.skill[i])->profession == data.profSecondary)
            return 1;
    }
    return 0;
}

void AcctTemplateTrimSecondary(AccountTemplateDataSkill* data) {
    ASSERT(data);
    // Changes nothing but the secondary profession, and only when no attribute or skill belongs to
    // it, so the rest of the template stays usable.
    if (data->profSecondary && !AcctTemplateUsesSecondary(*data)) data->profSecondary = 0;
}
