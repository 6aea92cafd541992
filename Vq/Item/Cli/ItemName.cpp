// ItemName.cpp: the name builder (names with count, prefix and suffix; the description's coloured lines from
// the property code), the money format and the item type table's upgrade tests.
#include "Vq/Item/Cli/ItemName.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItCliLocal.h"
#include "Vq/Item/ItemCode.h"

namespace {

// Turns an item's property words into coded name and description text, and answers money and
// upgrade questions. Build resets the builder, writes the opening lines, finds the attribute
// requirement, then lets ProcessCode walk the words group by group. Each word adds to the pending
// line, to its modifiers, or to the prefix and suffix; CloseLine moves the pending line into one
// of three slot buffers. Compose then joins base name, prefix and suffix, and Build joins the
// slots. The order matters, because the name's colour depends on what the lines used, and the
// results point into the builder's own buffers, which the next Build empties.
constexpr uint32_t NO_TEXT = CONST_NO_TEXT;
// A text id, not a character: CloseLine puts it between the lines of one slot and Build between
// the slots.
constexpr unsigned LINE_SEPARATOR = 2;

// Builder flags.
enum : uint32_t {
    // Set by CloseLine when it resolves COLOR_PROPERTY and read by Compose to pick the name's
    // colour, so the names must be composed after the lines are closed.
    NAME_USED_PROPERTY_COLOR = 0x1,
    // Set by property 587 when its group names a prefix. DamageLine then uses the property colour,
    // and property 584 clears the flag after its own damage line.
    NAME_DAMAGE_PREFIX = 0x2,
    NAME_COLORED = 0x4,
    NAME_PLURAL = 0x8,
    // The colour bit lives in m_flags. The prefix and suffix bits are used twice: in m_flags they
    // cover the whole build, so that the first name attribute wins, and in m_groupSeen they cover
    // the current group.
    NAME_SEEN_COLOR = 0x10,
    NAME_SEEN_PREFIX = 0x20,
    NAME_SEEN_SUFFIX = 0x40,
    // Set for type 17: Build then skips the property code, while the opening and closing lines are
    // still written.
    NAME_SKIP_PROPERTIES = 0x80,
    NAME_PRICE = 0x100,
    // Comes from the caller and lasts for the whole build, whereas NAME_MODIFIER_ADDED is set by
    // single words (1, 11, 14, 20) and cleared with each written modifier text. Both must be set
    // for the other modifier format.
    NAME_MODIFIER_ALT = 0x200,
    NAME_MODIFIER_ADDED = 0x400,
    NAME_TYPE_LAST = 0x800,
    NAME_SKIP_NAME_ATTRIB = 0x1000,
    // Set when property 589 makes a colour the suffix; Compose then takes the second text of each
    // format pair that has a suffix.
    NAME_ALT_FORMS = 0x2000,
};

// A placeholder index, not a colour of its own: CloseLine replaces it with 3 to 7 according to the
// item flags.
constexpr uint32_t COLOR_PROPERTY = 2;
// Indexed by m_colorCurr. Entry 2 is NO_TEXT because COLOR_PROPERTY must be resolved before the
// lookup; CloseLine asserts that.
constexpr uint32_t s_colorText[] = {2366, 2363, NO_TEXT, 2364, 2370, 2368, 2371, 65820, 71727};
// For ranks 1 to 3, read at rank - 1; callers check the range first and show the bare name for
// other ranks.
constexpr uint32_t s_rankText[] = {2394, 2395, 2396};

// The attribute groups: requirement attributes 45 to 50 that stand for several attributes.
constexpr unsigned ATTRIB_GROUP_FIRST = 45;
// Row = attribute - 45. The entries are text ids, not attribute numbers, and a 0 ends a row:
// readers stop there, so a new row needs at least one trailing 0 or must fill all six places.
constexpr uint32_t s_attribGroups[6][6] = {
    {2104, 2078, 2092, 2098, 2146, 0}, {2078, 2080, 2082, 2084, 0, 0}, {2092, 2086, 2090, 2088, 0, 0},
    {2098, 2094, 2096, 2100, 2102, 0}, {2104, 2106, 2110, 2108, 0, 0}, {2144, 2148, 2150, 2146, 0, 0},
};

// Upgrade category mask of types 0 to 45 (the equipment slot and name text are ItCliApi.cpp's).
constexpr uint16_t s_typeMask[ITEM_TYPES] = {
    0,     0x400, 0x1E9, 0,     0x182, 0x1E9, 0x400, 0x182, 0,     0,     0,     0,     0x351, 0x182, 0,     0x1E9,
    0x182, 0,     0,     0x182, 0,     0,     0x365, 0,     0x351, 0x400, 0x1E5, 0x1E9, 0x400, 0,     0,     0,
    0x1E9, 0,     0,     0x1E9, 0x1E9, 0x400, 0x400, 0x400, 0x400, 0x400, 0x400, 0,     0x2,   0x2,
};

// The text naming an item type in property lines (properties 11, 20 and 625).
uint32_t NameLineTypeText(uint32_t type) {
    static constexpr uint32_t s_texts[30] = {
        NO_TEXT, 34036, 931, 956, 948,   946,   950,   936,   940,   32224, 960,   32222, 952,   NO_TEXT, 911,
        944,     942,   NO_TEXT, NO_TEXT, 923, 938, 958, NO_TEXT, 32219, 32220, 954, 38863, 36382, 18450, 51773,
    };
    // Callers pass values straight from the code words, which can be far above the table, so the
    // range test is needed. Types without a text, such as 13 or 30, make the caller drop the whole
    // word.
    return type < 30 ? s_texts[type] : NO_TEXT;
}

const wchar* T(uint32_t textId) {
    return TextGet(textId);
}

// V read as a signed 10-bit number (bit 17 of the word is its sign).
int32_t SignedValue(uint32_t word) {
    // Example: 0x1FF stays 511, 0x200 becomes -512 and 0x3FF becomes -1.
    const int32_t v = (int32_t)ItemCodeWordValue(word);
    return v & 0x200 ? v - 0x400 : v;
}

// Looks only behind index and only inside the group. Properties 556, 572 and 584 use it to stay
// silent when the same id follows, so the last of several speaks; property 600 uses it to wait for
// its 601.
bool NameLaterHas(const uint32_t* group, unsigned count, unsigned index, uint32_t id) {
    for (unsigned i = index + 1; i < count; ++i)
        if (ItemCodeWordId(group[i]) == id) return true;
    return false;
}

} // namespace

// ---- Small steps

bool CItemName::Valid(bool inRange, const char* what, unsigned index) {
    if (inRange) return true;
    // Why: the code words come from the server; a word the tables cannot name adds nothing, logged once.
    if (!m_errorLogged) LogMsg(LOG_ERROR, "CItemName::Build: %s %u out of range; the word adds nothing", what, index);
    // One flag serves all range checks of a build, so a second bad word of another sort is dropped
    // without a log line. Reset clears it.
    m_errorLogged = true;
    return false;
}

const wchar* CItemName::AttribName(unsigned attribute) {
    // A null answer means the attribute has no name; callers test it and leave out the line or
    // modifier that needed it.
    return Valid(attribute < CONST_ATTRIBS, "attribute", attribute) ? T(ConstAttribGetNameText(attribute)) : nullptr;
}

// Only chooses where the pending line will go and in which colour; nothing is written until
// CloseLine. A second call before that moves the whole pending line, including text already
// appended.
void CItemName::Line(unsigned slot, unsigned color) {
    m_lineSlot = slot;
    m_colorCurr = color;
}

// Modifiers collect in word order with text 2475 between them, and CloseLine wraps the whole
// collection once. The count test keeps the separator from standing in front of the first one.
void CItemName::AddMod(unsigned textId) {
    if (m_modifiers.Count()) TextAppend(&m_modifiers, 2475);
    TextAppend(&m_modifiers, textId);
}

void CItemName::AddModText(unsigned textId, const wchar* text, uint32_t number) {
    if (m_modifiers.Count()) TextAppend(&m_modifiers, 2475);
    TextAppendFormat(&m_modifiers, textId, TEXT_PARAM_SEGMENT1, text, TEXT_PARAM_NUM1, number);
}

void CItemName::RequirementMod() {
    // Uses the requirement Build found before any word was processed, so the requirement word may
    // stand behind the damage or armour word that shows it.
    if (const wchar* name = AttribName(m_attribRestrict)) AddModText(2473, name, m_level);
}

void CItemName::SetSuffix(const wchar* coded) {
    // Replaces an earlier suffix instead of adding to it. The buffer is emptied first, so coded
    // must not point into m_suffix.
    m_suffix.Trim(0);
    TextAppendFormat(&m_suffix, 8, TEXT_PARAM_SEGMENT1, coded);
}

void CItemName::CloseLine() {
    // With no pending text this returns before anything is cleared: modifiers gathered so far stay
    // and go to the next line that closes.
    if (!m_line.Count()) return;
    TArray<wchar>* target = &m_lines[m_lineSlot];
    if (target->Count()) TextAppend(target, LINE_SEPARATOR);
    // The first matching flag decides, so an item with both 0x10 and 0x400000 gets 6 or 7, not 4.
    // The resolved index is stored back in m_colorCurr, and a line that follows without its own
    // Line call keeps it.
    if (m_colorCurr == COLOR_PROPERTY) {
        if (m_itemFlags & 0x10)
            m_colorCurr = m_itemFlags & 0x10000000 ? 7 : 6;
        else if (m_itemFlags & 0x400000)
            m_colorCurr = 4;
        else if (m_itemFlags & 0x20000)
            m_colorCurr = 5;
        else
            m_colorCurr = 3;
        m_flags |= NAME_USED_PROPERTY_COLOR;
    }
    // Checked even when the text is uncoloured, so a wrong index shows up whatever text flags the
    // caller passes.
    ASSERT(m_colorCurr < std::size(s_colorText) && s_colorText[m_colorCurr] != NO_TEXT);
    if (m_flags & NAME_COLORED)
        TextAppendFormat(target, s_colorText[m_colorCurr], TEXT_PARAM_SEGMENT1, (const wchar*)m_line.Ptr());
    else
        TextAppendCoded(target, m_line.Ptr());
    // The modifiers are appended behind the line with a colour wrap of their own, and must be
    // emptied here or they would repeat on the next line.
    if (m_modifiers.Count()) {
        const wchar* m = TextFormat(2472, TEXT_PARAM_SEGMENT1, (const wchar*)m_modifiers.Ptr());
        if (m_flags & NAME_COLORED) {
            // Both bits are compared together: the caller's flag alone, or a marking word alone,
            // keeps format 2366.
            const bool alt = (m_flags & (NAME_MODIFIER_ALT | NAME_MODIFIER_ADDED)) ==
                             (NAME_MODIFIER_ALT | NAME_MODIFIER_ADDED);
            TextAppendFormat(target, alt ? 2369 : 2366, TEXT_PARAM_SEGMENT1, m);
        } else {
            TextAppendCoded(target, m);
        }
        // Only the per-line mark goes; NAME_MODIFIER_ALT stays for the lines to come.
        m_flags &= ~NAME_MODIFIER_ADDED;
        m_modifiers.Trim(0);
    }
    m_line.Trim(0);
}

// ±(text; value): 2436 for a value of 0 or more, else 2430 with the value's magnitude.
void CItemName::SignedLine(unsigned text, int32_t value, unsigned positive, unsigned negative) {
    // The sign is carried by the choice of format, so the number is passed as a magnitude: -5
    // gives the negative format with 5. The values come from 10-bit fields, or 18 bits for
    // property 649, so negating them cannot overflow.
    if (value >= 0)
        TextAppendFormat(&m_line, positive, TEXT_PARAM_SEGMENT1, T(text), TEXT_PARAM_NUM1, (uint32_t)value);
    else
        TextAppendFormat(&m_line, negative, TEXT_PARAM_SEGMENT1, T(text), TEXT_PARAM_NUM1, (uint32_t)-value);
}

// One line per item type size class: shields, helms and gloves show the value once; two-handed kinds
// scale it; every other type shows the three forms with their modifiers.
void CItemName::ThreeLine(unsigned format, const wchar* text, uint32_t value, bool) {
    // Leaves the line open, so that the loop below can still add its modifier before closing.
    auto one = [&](uint32_t d) {
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, format, TEXT_PARAM_SEGMENT1, text, TEXT_PARAM_NUM1, d);
    };
    // Example with value 4: types 4, 13 and 16 show 4, type 7 shows 12, type 19 shows 8, and other
    // types get three lines with 12, 8 and 4.
    if (m_type == 4 || m_type == 13 || m_type == 16) {
        one(value);
    } else if (m_type == 7) {
        one(3 * value);
    } else if (m_type == 19) {
        one(2 * value);
    } else {
        const uint32_t factor[] = {3, 2, 1};
        const unsigned mods[] = {51815, 51816, 51817};
        for (unsigned i = 0; i < 3; ++i) {
            one(factor[i] * value);
            AddMod(mods[i]);
            // Closing inside the loop keeps the three values from running together in one line.
            // Modifiers collected earlier in the group appear on the first of the three only,
            // since closing empties them.
            CloseLine();
        }
        return;
    }
    CloseLine();
}

void CItemName::DamageLine(unsigned minimum, unsigned maximum, bool) {
    // The line is left open so that the caller can add requirement modifiers before it closes.
    Line(0, m_flags & NAME_DAMAGE_PREFIX ? COLOR_PROPERTY : 1);
    // CHAR_DAMAGE_TYPES is the value Reset sets, so without a property 587 earlier in the code the
    // range is shown without a damage type.
    if (m_damageType >= CHAR_DAMAGE_TYPES)
        TextAppendFormat(&m_line, 2440, TEXT_PARAM_SEGMENT1, T(2382), TEXT_PARAM_NUM1, minimum, TEXT_PARAM_NUM1 + 1,
                         maximum);
    else
        TextAppendFormat(&m_line, 2441, TEXT_PARAM_SEGMENT1, T(2382), TEXT_PARAM_SEGMENT1 + 1,
                         T(ConstCharGetDamageName(m_damageType)), TEXT_PARAM_NUM1, minimum, TEXT_PARAM_NUM1 + 1,
                         maximum);
}

void CItemName::SkillLines(unsigned skill, unsigned rank) {
    if (!Valid(skill < SKILLS, "skill", skill)) return;
    const ConstSkillData* data = ConstSkillGetData(skill);
    const wchar* name = T(data->nameText);
    // The skill becomes the suffix only when a name attribute of this group marks one; the
    // description line below is written either way.
    if (m_groupSeen & NAME_SEEN_SUFFIX) {
        if (rank >= 1 && rank <= 3)
            SetSuffix(TextFormat(2443, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 1, T(s_rankText[rank - 1])));
        else
            SetSuffix(name);
    }
    if (data->flags & 0x10000) AddMod(2481);
    if (data->flags & 0x20000) AddMod(2482);
    // Maps a rank to a point on the skill's 0 to 15 scale in whole numbers: rank 1 gives 1 / 2 =
    // 0, rank 2 gives 16 / 2 = 8, rank 3 gives 31 / 2 = 15. Rank 0 is handled apart because the
    // unsigned subtraction would wrap.
    const unsigned step = rank >= 1 ? (rank * 15 - 14) / 2 : 0;
    const wchar* desc = TextFormat(data->descText, TEXT_PARAM_NUM1,
                                   ConstSkillScaleValue(step, data->scale1At0, data->scale1At15));
    Line(1, COLOR_PROPERTY);
    TextAppendFormat(&m_line, 8, TEXT_PARAM_SEGMENT1, desc);
    CloseLine();
}

// Property 7 (and 595): a colour name, a suffix or a prefix from the item attribute table.
void CItemName::NameAttribute(uint32_t word) {
    // Bit 0 chooses suffix or prefix, bits 1 to 16 hold the attribute, and bit 17 marks a colour.
    // Low bits 0x0000B give attribute 5 as a suffix; 0x2000A give attribute 5 as a colour.
    const uint32_t attribute = (word >> 1) & 0xFFFF;
    if (!Valid(attribute < ITEM_ATTRIBUTES, "item attribute", attribute)) return;
    const uint32_t text = ConstItemGetAttributeText(attribute);
    if (word & 0x20000) {
        // The first colour wins. A component shows it as its whole name in Compose, so only other
        // types get a line for it.
        if (!(m_flags & NAME_SEEN_COLOR)) m_colorName = text;
        m_flags |= NAME_SEEN_COLOR;
        if (m_type != ITEM_TYPE_COMPONENT) {
            Line(1, COLOR_PROPERTY);
            TextAppendFormat(&m_line, 56261, TEXT_PARAM_SEGMENT1, T(text));
        }
        return;
    }
    // Items with flag 0x10 but not 0x10000000 take no prefix or suffix text from here. For the
    // rest the first name attribute of each sort wins, though later properties such as 542 or 587
    // may still replace the text.
    const bool named = !(m_itemFlags & 0x10) || (m_itemFlags & 0x10000000);
    if (word & 1) {
        if (named && !(m_flags & NAME_SEEN_SUFFIX)) {
            m_suffix.Trim(0);
            TextGetInto(&m_suffix, text);
        }
        m_flags |= NAME_SEEN_SUFFIX;
    } else {
        if (named && !(m_flags & NAME_SEEN_PREFIX)) {
            m_prefix.Trim(0);
            TextGetInto(&m_prefix, text);
        }
        m_flags |= NAME_SEEN_PREFIX;
    }
}

// ---- The property code

void CItemName::ProcessCode(unsigned count, const uint32_t* code) {
    // A group runs up to and including its closing word, and a last group without one runs to the
    // end of the code. With five words and a closing word at index 2, the groups are words 0 to 2
    // and 3 to 4.
    unsigned first = 0;
    while (first < count) {
        unsigned end = first;
        while (end < count && !ItemCodeWordClosesGroup(code[end])) ++end;
        end = end < count ? end + 1 : count;
        const uint32_t* group = code + first;
        const unsigned groupCount = end - first;
        // What the group's name attributes are (the rows that set a suffix or prefix ask).
        m_groupSeen = 0;
        // A skill left waiting by property 600 must not be picked up by a 601 in a later group.
        m_pendingSkill = SKILLS;
        // This pass comes first because a row that sets the suffix, such as 542, may stand before
        // the name attribute that allows it. Colour words are passed over, since they name neither
        // a prefix nor a suffix.
        for (unsigned i = 0; i < groupCount; ++i) {
            const uint32_t id = ItemCodeWordId(group[i]);
            if ((id != 7 && id != 595) || (group[i] & 0x20000)) continue;
            m_groupSeen |= group[i] & 1 ? NAME_SEEN_SUFFIX : NAME_SEEN_PREFIX;
        }
        for (unsigned i = 0; i < groupCount; ++i) {
            const uint32_t word = group[i];
            // Words with bit 18 set write nothing themselves, but the scans over the group, such
            // as the pass above and NameLaterHas, still see them.
            if (ItemCodeIsTerminator(word) || (word & 0x40000)) continue;
            ProcessWord(group, groupCount, i);
        }
        // Words of a group that leave their line open share one line, which ends here with its
        // modifiers; rows that need several lines close them on their own.
        CloseLine();
        first = end;
    }
}

void CItemName::ProcessWord(const uint32_t* group, unsigned groupCount, unsigned index) {
    const uint32_t word = group[index];
    const uint32_t id = ItemCodeWordId(word);
    const uint32_t v = ItemCodeWordValue(word);
    const uint32_t b = ItemCodeWordLowByte(word);
    // Indexed by property id. A nonzero entry is the complete modifier text for that id; a 0 sends
    // the id on to the switch below.
    static constexpr uint32_t s_fixedMods[21] = {0, 0, 0, 2477, 2480, 0, 0, 0, 0, 2484, 2496,
                                                 0, 2489, 2495, 0, 0, 0, 2490, 52062, 52064, 0};
    if (id >= 1 && id <= 20) {
        if (s_fixedMods[id]) return AddMod(s_fixedMods[id]);
        switch (id) {
        case 1:
        case 14:
            if (const wchar* name = AttribName(v)) AddModText(id == 1 ? 2473 : 2483, name, b);
            m_flags |= NAME_MODIFIER_ADDED;
            return;
        case 5:
            if (m_modifiers.Count()) TextAppend(&m_modifiers, 2475);
            // A damage type out of range is not dropped here as in other rows: text 3 takes its
            // place.
            TextAppendFormat(&m_modifiers, 2476, TEXT_PARAM_SEGMENT1,
                             T(v < CHAR_DAMAGE_TYPES ? ConstCharGetDamageName(v) : 3));
            return;
        case 6:
            // The top two bits of the word choose the form: 2, as in 0x80000000, makes it a
            // modifier of the pending line, and other values make a line in the last slot.
            if (word >> 30 == 2) return AddModText(2473, T(2390), v);
            Line(2, 0);
            TextAppendFormat(&m_line, 2474, TEXT_PARAM_SEGMENT1, T(2389), TEXT_PARAM_NUM1, v);
            return;
        case 7:
            if (!(m_flags & NAME_SKIP_NAME_ATTRIB)) NameAttribute(word);
            return;
        case 8:
            if (!Valid(v < CHAR_KINDS, "character kind", v)) return;
            m_kind = v;
            if (m_modifiers.Count()) TextAppend(&m_modifiers, 2475);
            TextAppendFormat(&m_modifiers, 2479, TEXT_PARAM_SEGMENT1, T(ConstCharGetKindName(v)));
            return;
        case 11:
        case 20: {
            const uint32_t text = NameLineTypeText(v);
            if (text == NO_TEXT) return;
            if (m_modifiers.Count()) TextAppend(&m_modifiers, 2475);
            TextAppendFormat(&m_modifiers, id == 11 ? 52124 : 52125, TEXT_PARAM_SEGMENT1, T(text));
            // Makes CloseLine use the other modifier format when the caller also passed
            // ITEM_TEXT_MODIFIER_ALT.
            m_flags |= NAME_MODIFIER_ADDED;
            return;
        }
        case 15:
        case 16:
            if (m_modifiers.Count()) TextAppend(&m_modifiers, 2475);
            TextAppendFormat(&m_modifiers, id == 15 ? 27726 : 31874, TEXT_PARAM_NUM1, v);
            return;
        default:
            return; // 2 adds nothing
        }
    }
    if (id == 513) {
        AddMod(2484);
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, 2430, TEXT_PARAM_SEGMENT1, T(2372), TEXT_PARAM_NUM1, b);
        return;
    }
    // Ids 21 to 512 and those above 650 reach neither table and add nothing.
    if (id >= 514 && id <= 650) ProcessWordTable(id, word, group, groupCount, index);
}

void CItemName::ProcessWordHigh(uint32_t id, uint32_t word, const uint32_t* group, unsigned groupCount,
                                unsigned index) {
    const uint32_t v = ItemCodeWordValue(word);
    const uint32_t b = ItemCodeWordLowByte(word);
    const uint32_t w = ItemCodeWordValueFull(word);
    const int32_t s = SignedValue(word);
    auto line = [&](unsigned slot, unsigned color, unsigned f, const wchar* p, uint32_t value) {
        Line(slot, color);
        TextAppendFormat(&m_line, f, TEXT_PARAM_SEGMENT1, p, TEXT_PARAM_NUM1, value);
    };
    auto modText = [&](unsigned f, const wchar* p, uint32_t value) { AddModText(f, p, value); };
    switch (id) {
    case 600:
        // The skill waits for a 601 later in the same group, which supplies the rank; without one
        // it is shown at rank 1.
        if (NameLaterHas(group, groupCount, index, 601)) {
            m_pendingSkill = w;
            return;
        }
        return SkillLines(w, 1);
    case 601:
        // The word counts ranks from 0, so 0 means rank 1 and 2 means rank 3. With no 600 before
        // it in the group, m_pendingSkill is still SKILLS and SkillLines refuses it.
        return SkillLines(m_pendingSkill, w + 1);
    case 602:
        modText(2439, T(2376), b);
        Line(1, COLOR_PROPERTY);
        TextAppend(&m_line, 2467);
        return;
    case 603: {
        if (!Valid(v < ITEM_TYPES, "item type", v)) return;
        const uint32_t n = ItemCliTypeGetNameText(v);
        if (n == NO_TEXT) return;
        Line(2, 0);
        if (m_type == ITEM_TYPE_COMPONENT && (m_itemFlags & 0x4000000))
            TextAppendFormat(&m_line, 37404, TEXT_PARAM_SEGMENT1, TextFormat(56363, TEXT_PARAM_SEGMENT1, T(n)));
        else
            TextAppendFormat(&m_line, 37404, TEXT_PARAM_SEGMENT1, T(n));
        return;
    }
    case 606: {
        static constexpr uint32_t s_texts[] = {2446, 2448, 2449, 2450, 2447, 74690, 74699, NO_TEXT, 84431, 84432};
        // Shown only when the caller asked for the closing type lines. Value 7 and values past the
        // table have no text.
        if (!(m_flags & NAME_TYPE_LAST) || v >= std::size(s_texts) || s_texts[v] == NO_TEXT) return;
        Line(2, 0);
        TextAppend(&m_line, s_texts[v]);
        return;
    }
    case 607:
    case 608:
        Line(1, COLOR_PROPERTY);
        TextAppend(&m_line, id == 607 ? 2470 : 2469);
        return;
    case 609:
        if (m_type != 5 || v > 4) return;
        Line(2, 0);
        TextAppendFormat(&m_line, 69415, TEXT_PARAM_SEGMENT1, T(69416 + v));
        return;
    case 610:
        Line(1, 1);
        TextAppend(&m_line, 2505);
        return;
    case 611:
        if (v != 1) return;
        Line(2, 0);
        TextAppend(&m_line, 2444);
        return;
    case 613:
        Line(1, COLOR_PROPERTY);
        return SignedLine(2071, s);
    case 615:
        if (b != 0) return;
        Line(2, 1);
        TextAppendFormat(&m_line, 2445, TEXT_PARAM_NUM1, v);
        return;
    case 619:
        Line(1, COLOR_PROPERTY);
        return SignedLine(56143, s);
    case 620:
        return ThreeLine(2436, T(2383), b, true);
    case 621:
        return ThreeLine(2436, T(2386), v, true);
    case 622:
    case 623:
    case 626: {
        // Gives 1, 3, 5 for properties 622 and 626, and 1, 2, 3 for 623: three lines with the same
        // value, each with its own number in the modifier.
        const uint32_t list[] = {1, id == 623 ? 2u : 3u, id == 623 ? 3u : 5u};
        const unsigned mod = id == 622 ? 27726 : id == 623 ? 31874 : 52063;
        for (uint32_t n : list) {
            line(1, COLOR_PROPERTY, 2436, T(2372), v);
            if (m_modifiers.Count()) TextAppend(&m_modifiers, 2475);
            TextAppendFormat(&m_modifiers, mod, TEXT_PARAM_NUM1, n);
            CloseLine();
        }
        return;
    }
    case 624:
        // One line per text id, all with the same value. Each is closed in the loop so that its
        // modifier stays with it.
        for (uint32_t t : {2094u, 2096u, 2100u, 2102u}) {
            line(1, COLOR_PROPERTY, 2436, T(2372), v);
            modText(2473, T(t), b);
            CloseLine();
        }
        return;
    case 625: {
        const uint32_t n = NameLineTypeText(b);
        if (n == NO_TEXT) return;
        for (uint32_t m = 1; m <= 4; ++m) {
            line(1, COLOR_PROPERTY, 2436, T(2372), v);
            modText(52126, T(n), m);
            CloseLine();
        }
        return;
    }
    case 627:
        for (uint32_t n : {80u, 60u, 40u, 20u}) {
            line(1, COLOR_PROPERTY, 2436, T(2372), v);
            modText(2491, T(2386), n);
            CloseLine();
        }
        return;
    case 628:
        AddMod(53730);
        return line(1, COLOR_PROPERTY, 2436, T(2372), v);
    case 629:
    case 646:
        if (!Valid(b < CHAR_DAMAGE_TYPES, "damage type", b)) return;
        return ThreeLine(53729, T(ConstCharGetDamageName(b)), v, true);
    case 631:
        // CHAR_CONDITIONS in either half means no condition and drops the word without logging.
        // Both halves are checked before the first line, so the pair is never shown by half.
        if (b == CHAR_CONDITIONS || v == CHAR_CONDITIONS) return;
        if (!Valid(b < CHAR_CONDITIONS, "condition", b) || !Valid(v < CHAR_CONDITIONS, "condition", v)) return;
        AddMod(2482);
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, 2471, TEXT_PARAM_SEGMENT1, T(ConstCharGetConditionName(b)));
        CloseLine();
        // Added again because CloseLine emptied the modifiers with the first condition's line.
        AddMod(2482);
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, 2471, TEXT_PARAM_SEGMENT1, T(ConstCharGetConditionName(v)));
        return;
    case 632:
        if (!Valid(w < ITEM_DESCRIPTIONS, "description", w)) return;
        Line(2, 0);
        TextAppend(&m_line, ConstItemGetDescriptionText(w));
        return;
    case 634:
        // A requirement that stands for several attributes becomes one damage line for each of
        // them, all with the same range and level. Requirement 46 reads row 1 and gives four
        // lines.
        if (m_attribRestrict >= ATTRIB_GROUP_FIRST && m_attribRestrict < ATTRIB_GROUP_FIRST + 6) {
            for (uint32_t t : s_attribGroups[m_attribRestrict - ATTRIB_GROUP_FIRST]) {
                if (!t) break;
                DamageLine(b, v, true);
                modText(2473, T(t), m_level);
                CloseLine();
            }
            return;
        }
        DamageLine(b, v, true);
        RequirementMod();
        CloseLine();
        return;
    case 635:
        line(0, 1, 2438, T(2372), v);
        return RequirementMod();
    case 636:
        // Only the first group is spread over several lines here; any other requirement gives one
        // line with the attribute's own name.
        if (m_attribRestrict == ATTRIB_GROUP_FIRST) {
            for (uint32_t t : s_attribGroups[0]) {
                if (!t) break;
                Line(0, 1);
                SignedLine(2071, s);
                modText(2473, T(t), m_level);
                CloseLine();
            }
            return;
        }
        Line(0, 1);
        SignedLine(2071, s);
        return RequirementMod();
    case 637:
        Line(0, 1);
        SignedLine(2069, s);
        return RequirementMod();
    case 638:
        // Skill and rank share one word: a full value of 0x2007B is skill 123 at rank 3, as bits
        // 16 and 17 hold 2 and ranks are counted from 1.
        return SkillLines(w & 0xFFFF, ((w >> 16) & 3) + 1);
    case 639:
        return line(1, COLOR_PROPERTY, 2430, T(56143), v);
    case 640:
    case 642: {
        modText(2439, T(2376), v);
        const wchar* text = T(id == 640 ? 2375 : 2392);
        Line(1, COLOR_PROPERTY);
        // CONST_ATTRIBS means that Build found no requirement, so the format without an attribute
        // name is used.
        if (m_attribRestrict == CONST_ATTRIBS) {
            TextAppendFormat(&m_line, 56260, TEXT_PARAM_SEGMENT1, text);
        } else if (const wchar* name = AttribName(m_attribRestrict)) {
            TextAppendFormat(&m_line, 2433, TEXT_PARAM_SEGMENT1, text, TEXT_PARAM_SEGMENT1 + 1, name);
        }
        return;
    }
    case 641:
        Line(1, COLOR_PROPERTY);
        SignedLine(2372, s);
        return RequirementMod();
    case 643: {
        modText(2439, T(2376), v);
        const wchar* name = m_attribRestrict == CONST_ATTRIBS ? T(56454) : AttribName(m_attribRestrict);
        if (name) line(1, COLOR_PROPERTY, 2436, name, 1);
        return;
    }
    case 644: {
        AddMod(2481);
        const wchar* name = T(56454);
        // A 542 later in the group supplies the attribute name, even when its bit 18 keeps it from
        // writing a line itself; without one the general text 56454 stays. Only the first such
        // word counts.
        for (unsigned i = index + 1; i < groupCount; ++i) {
            if (ItemCodeWordId(group[i]) != 542) continue;
            name = AttribName(ItemCodeWordValue(group[i]));
            break;
        }
        if (name) line(1, COLOR_PROPERTY, 2436, name, b);
        return;
    }
    case 645:
        if (v == CHAR_CONDITIONS || !Valid(v < CHAR_CONDITIONS, "condition", v)) return;
        AddMod(2481);
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, 2471, TEXT_PARAM_SEGMENT1, T(ConstCharGetConditionName(v)));
        return;
    case 649:
        Line(1, COLOR_PROPERTY);
        // The sign is bit 17 of the full value, not of the 10-bit V: 0x3FFFF gives -1 and 0x20000
        // gives -131072.
        return SignedLine(2069, w & 0x20000 ? (int32_t)w - 0x40000 : (int32_t)w);
    case 650: {
        const wchar* name = AttribName(v);
        if (!name) return;
        // The grade of the suffix is the word's low byte, one of ten.
        if ((m_groupSeen & NAME_SEEN_SUFFIX) && Valid(b < 10, "evaluation", b)) {
            m_suffix.Trim(0);
            TextGetInto(&m_suffix, 79276 + b);
        }
        AddMod(79272);
        return line(1, COLOR_PROPERTY, 2438, name, b);
    }
    default:
        return; // the ids without output
    }
}

void CItemName::ProcessWordTable(uint32_t id, uint32_t word, const uint32_t* group, unsigned groupCount,
                                 unsigned index) {
    if (id >= 600) return ProcessWordHigh(id, word, group, groupCount, index);
    const uint32_t v = ItemCodeWordValue(word);
    const uint32_t b = ItemCodeWordLowByte(word);
    const uint32_t w = ItemCodeWordValueFull(word);
    const int32_t s = SignedValue(word);
    // Taken from the group and not from m_flags, so a suffix attribute in one group does not let
    // rows of another group change the suffix.
    const bool hasSuffix = (m_groupSeen & NAME_SEEN_SUFFIX) != 0;
    auto line = [&](unsigned f, const wchar* p, uint32_t value) {
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, f, TEXT_PARAM_SEGMENT1, p, TEXT_PARAM_NUM1, value);
    };
    auto modSeg = [&](unsigned f, const wchar* p) {
        if (m_modifiers.Count()) TextAppend(&m_modifiers, 2475);
        TextAppendFormat(&m_modifiers, f, TEXT_PARAM_SEGMENT1, p);
    };
    auto slaying = [&]() {
        // The character kind is read from the word directly before this one, which must be
        // property 8. With any other neighbour the suffix stays as it is.
        if (!hasSuffix || !index || ItemCodeWordId(group[index - 1]) != 8) return;
        const uint32_t kind = ItemCodeWordValue(group[index - 1]);
        if (!Valid(kind < CHAR_KINDS, "character kind", kind)) return;
        m_suffix.Trim(0);
        TextGetInto(&m_suffix, ConstCharGetKindSlayingName(kind));
    };
    switch (id) {
    case 514: AddMod(2485); return line(2430, T(2372), b);
    case 515:
    case 516:
        // Why: V past 100 would print as a wrapped 32-bit number; such a line shows 0.
        return line(2431, T(id == 515 ? 2374 : 2375), v < 100 ? 100 - v : 0);
    case 517:
    case 518: return line(2431, T(id == 517 ? 2379 : 2380), b);
    case 519: AddModText(2439, T(2376), v); return line(2430, T(56143), b);
    case 520: AddMod(2487); return line(2430, T(56143), b);
    case 521: AddMod(2488); return line(2430, T(56143), b);
    case 522: AddMod(2490); return line(2430, T(56143), b);
    case 523: return line(2430, T(2383), b);
    case 524: return line(2430, T(2385), b);
    case 525: return line(2430, T(2386), b);
    case 526: return line(2430, T(2387), b);
    case 527: Line(1, COLOR_PROPERTY); return SignedLine(2372, s);
    case 528: return line(2436, T(2372), b);
    case 529:
        if (!Valid(v < CHAR_DAMAGE_TYPES, "damage type", v)) return;
        modSeg(2476, T(ConstCharGetDamageName(v)));
        return line(2436, T(2372), b);
    case 530:
    case 531: AddMod(2477); return line(2436, T(2372), b);
    case 532:
        if (!Valid(v < CHAR_KINDS, "character kind", v)) return;
        modSeg(2479, T(ConstCharGetKindName(v)));
        return line(2436, T(2372), b);
    case 533:
    case 534: AddMod(2480); return line(2436, T(2372), b);
    case 535: AddMod(2484); return line(2436, T(2372), b);
    case 536: AddMod(2485); return line(2436, T(2372), b);
    case 537: AddMod(2487); return line(2436, T(2372), b);
    case 540: AddMod(2488); return line(2436, T(2372), b);
    case 538:
    case 539: AddModText(id == 538 ? 2492 : 2491, T(2386), v); return line(2436, T(2372), b);
    case 541: return line(2437, T(2374), v);
    case 542:
    case 543: {
        const wchar* name = AttribName(v);
        if (!name) return;
        // Low bytes 1 to 3 name a rank and join the attribute name with a rank text; any other
        // value puts the bare name in the suffix.
        if (hasSuffix)
            SetSuffix(b >= 1 && b <= 3 ? TextFormat(2443, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 1,
                                                    T(s_rankText[b - 1]))
                                       : name);
        AddMod(id == 542 ? 2482 : 2481);
        return line(2436, name, b);
    }
    case 544:
        AddModText(2439, T(2376), v);
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, 2432, TEXT_PARAM_SEGMENT1, T(2375));
        return;
    case 545:
    case 569: {
        // The attribute is in the low byte here and V is the modifier's number, the reverse of
        // properties 542 and 543.
        const wchar* name = AttribName(b);
        if (!name) return;
        AddModText(2439, T(2376), v);
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, 2433, TEXT_PARAM_SEGMENT1, T(id == 545 ? 2375 : 2392), TEXT_PARAM_SEGMENT1 + 1,
                         name);
        return;
    }
    case 546: slaying(); Line(1, COLOR_PROPERTY); return SignedLine(2382, s);
    case 548: slaying(); Line(1, COLOR_PROPERTY); return SignedLine(2382, s, 2437, 2431);
    case 547: return line(2437, T(2380), b);
    case 549: AddMod(2478); return line(2437, T(2380), b);
    case 550: AddMod(2487); return line(2437, T(2380), b);
    case 553: AddMod(2488); return line(2437, T(2380), b);
    case 554: AddMod(2490); return line(2437, T(2380), b);
    case 551:
    case 552: AddModText(id == 551 ? 2492 : 2491, T(2386), v); return line(2437, T(2380), b);
    case 555:
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, 2466, TEXT_PARAM_NUM1, b);
        return;
    case 556:
        // Of several 556 words in a group only the last writes, so the values do not pile up in
        // one line.
        if (NameLaterHas(group, groupCount, index, 556)) return;
        Line(0, 1);
        return SignedLine(2071, s);
    case 557: return line(2436, T(2383), b);
    case 558: Line(1, COLOR_PROPERTY); return SignedLine(2072, s);
    case 559: AddMod(2487); return line(2436, T(2383), b);
    case 562: AddMod(2488); return line(2436, T(2383), b);
    case 560:
    case 561: AddModText(id == 560 ? 2492 : 2491, T(2386), v); return line(2436, T(2383), b);
    case 563: Line(1, COLOR_PROPERTY); return SignedLine(2069, s);
    case 564: return line(2436, T(2386), v);
    case 565: Line(1, COLOR_PROPERTY); return SignedLine(2070, s);
    case 566: AddMod(2487); return line(2436, T(2386), v);
    case 567: AddMod(2488); return line(2436, T(2386), v);
    case 568: AddMod(2490); return line(2436, T(2386), v);
    case 570:
        AddModText(2439, T(2376), v);
        if (b == 1)
            Line(0, 1);
        else
            Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, 2432, TEXT_PARAM_SEGMENT1, T(2392));
        return;
    case 571:
        AddModText(2439, T(2376), b);
        Line(1, COLOR_PROPERTY);
        TextAppend(&m_line, 2465);
        return;
    case 572:
        if (NameLaterHas(group, groupCount, index, 572)) return;
        Line(0, 1);
        TextAppendFormat(&m_line, 2438, TEXT_PARAM_SEGMENT1, T(2372), TEXT_PARAM_NUM1, v);
        return;
    case 573:
        Line(0, 1);
        // With an extra value the shown number moves from B towards V in twentieths: B 10, V 50
        // and extra 10 give 10 + 10 * 40 / 20 = 30, and extra 20 gives 50. Without one, both ends
        // are shown as a range.
        if (m_extra) {
            // Why: in 64 bits, so a large extra value or V below B cannot overflow; a negative result shows 0.
            const int64_t shown = (int64_t)b + (int64_t)m_extra * ((int64_t)v - (int64_t)b) / 20;
            TextAppendFormat(&m_line, 2438, TEXT_PARAM_SEGMENT1, T(2372), TEXT_PARAM_NUM1,
                             (uint32_t)(shown < 0 ? 0 : shown > UINT32_MAX ? UINT32_MAX : shown));
        } else {
            TextAppendFormat(&m_line, 2440, TEXT_PARAM_SEGMENT1, T(2372), TEXT_PARAM_NUM1, b, TEXT_PARAM_NUM1 + 1,
                             v);
        }
        AddMod(51163);
        return;
    case 574: return line(2437, T(2373), b);
    case 575: AddModText(2439, T(2376), v); return line(2437, T(2373), b);
    case 577: {
        const wchar* name = AttribName(v);
        if (!name) return;
        if (hasSuffix) {
            m_suffix.Trim(0);
            TextGetInto(&m_suffix, ConstAttribGetNameText(v));
        }
        if (m_modifiers.Count()) TextAppend(&m_modifiers, 2475);
        TextAppendFormat(&m_modifiers, 2497, TEXT_PARAM_NUM1, b);
        return line(2436, name, 1);
    }
    case 578: {
        if (!Valid(w < SKILLS, "skill", w)) return;
        const wchar* skillName = T(ConstSkillGetData(w)->nameText);
        // Attribute and value come from a property 579 earlier in the code, possibly in an earlier
        // group. The name is checked before the modifier is added, so a missing 579 leaves no
        // modifier behind for another line.
        const wchar* attrib = AttribName(m_skillAttrib);
        if (!attrib) return;
        if (hasSuffix) SetSuffix(skillName);
        modSeg(2494, skillName);
        return line(2436, attrib, m_skillValue);
    }
    case 579:
        m_skillAttrib = v;
        m_skillValue = b;
        return;
    case 580:
        Line(0, 1);
        TextAppendFormat(&m_line, 2464, TEXT_PARAM_NUM1, v);
        return;
    case 581:
        Line(1, 0);
        TextAppendFormat(&m_line, 2438, TEXT_PARAM_SEGMENT1, T(2377), TEXT_PARAM_NUM1, w);
        return;
    case 582:
    case 583:
        if (!Valid(w < SKILLS, "skill", w)) return;
        AddMod(2481);
        Line(1, COLOR_PROPERTY);
        TextAppendFormat(&m_line, id == 582 ? 2468 : 2471, TEXT_PARAM_SEGMENT1, T(ConstSkillGetData(w)->nameText));
        return;
    case 584:
        if (NameLaterHas(group, groupCount, index, 584)) return;
        DamageLine(b, v, false);
        // From here on damage lines go back to colour 1, until another 587 in a group with a
        // prefix sets the flag again.
        m_flags &= ~NAME_DAMAGE_PREFIX;
        return;
    case 585:
        // Values up to 100 add nothing; above that the excess is shown, so 125 gives 25.
        if (v < 101) return;
        Line(1, 1);
        TextAppendFormat(&m_line, 2437, TEXT_PARAM_SEGMENT1, T(2380), TEXT_PARAM_NUM1, v - 100);
        return;
    case 587:
        // Kept for the rest of the build, so this word must come before the damage line that is to
        // show the type. CHAR_DAMAGE_TYPES itself is accepted as no type; larger values are logged
        // and treated the same by DamageLine.
        m_damageType = v;
        if (v >= CHAR_DAMAGE_TYPES) {
            Valid(v == CHAR_DAMAGE_TYPES, "damage type", v);
            return;
        }
        if (m_groupSeen & NAME_SEEN_PREFIX) {
            m_prefix.Trim(0);
            TextGetInto(&m_prefix, ConstCharGetDamageName2(v));
            m_flags |= NAME_DAMAGE_PREFIX;
        }
        if (m_type == ITEM_TYPE_COMPONENT) {
            Line(1, COLOR_PROPERTY);
            TextAppendFormat(&m_line, 2443, TEXT_PARAM_SEGMENT1, T(2380), TEXT_PARAM_SEGMENT1 + 1,
                             T(ConstCharGetDamageName(v)));
        }
        return;
    case 589: {
        // Value 0 means no colour and is passed over without logging. Value 1 also gets a line of
        // its own, while each valid colour becomes the suffix.
        if (v == 0 || !Valid(v < ITEM_COLORS, "colour", v)) return;
        const wchar* color = T(ConstItemGetColor(v));
        if (v == 1) {
            Line(0, 1);
            TextAppendFormat(&m_line, 2442, TEXT_PARAM_SEGMENT1, T(2378), TEXT_PARAM_SEGMENT1 + 1, color);
        }
        SetSuffix(color);
        m_flags |= NAME_ALT_FORMS;
        return;
    }
    case 593: return line(2438, T(2384), b);
    case 594: return line(2438, T(2388), v);
    case 595:
        if (!(m_flags & NAME_SKIP_NAME_ATTRIB)) NameAttribute(word);
        return;
    case 596: return line(2439, T(2391), b);
    default:
        return; // the ids without output
    }
}

// ---- Build

void CItemName::Reset(const wchar* nameCode, uint32_t type, uint32_t extra, uint32_t textFlags, uint32_t itemFlags) {
    // Keeps the caller's pointer without copying the text, so the name code must stay valid until
    // Build has composed the names.
    m_baseName = nameCode;
    m_itemFlags = itemFlags;
    m_type = type;
    m_extra = extra;
    // The fields set to a table's count here mean "none yet", and the lookups reject that value,
    // so nothing from an earlier item shows through.
    m_attribRestrict = CONST_ATTRIBS;
    m_level = 0;
    m_colorCurr = 1;
    m_damageType = CHAR_DAMAGE_TYPES;
    m_colorName = NO_TEXT;
    m_lineSlot = 2;
    m_kind = CHAR_KINDS;
    m_groupSeen = 0;
    m_skillAttrib = CONST_ATTRIBS;
    m_skillValue = 0;
    m_pendingSkill = SKILLS;
    m_errorLogged = false;
    // The result buffers are emptied along with the working ones, which is why names and
    // description from an earlier Build must be copied before the next.
    for (TArray<wchar>* buffer : {&m_modifiers, &m_prefix, &m_line, &m_lines[0], &m_lines[1], &m_lines[2], &m_suffix,
                                  &m_fullName, &m_singleName, &m_description}) {
        buffer->SetChunk(128);
        buffer->Trim(0);
    }
    m_flags = 0;
    if (textFlags & ITEM_TEXT_COLORED) m_flags |= NAME_COLORED;
    if (textFlags & ITEM_TEXT_MODIFIER_ALT) m_flags |= NAME_MODIFIER_ALT;
    if (textFlags & ITEM_TEXT_PLURAL) m_flags |= NAME_PLURAL;
    if (textFlags & ITEM_TEXT_SKIP_NAME_ATTRIB) m_flags |= NAME_SKIP_NAME_ATTRIB;
}

void CItemName::OpeningLines(uint32_t textFlags, uint32_t price) {
    auto opening = [&](unsigned slot, unsigned color, unsigned text) {
        Line(slot, color);
        TextAppend(&m_line, text);
        CloseLine();
    };
    // A price of 0 counts as none, even when the caller asked for it; both the price line and the
    // price mark in the name depend on this flag.
    if ((textFlags & ITEM_TEXT_PRICE) && price) m_flags |= NAME_PRICE;
    if (textFlags & ITEM_TEXT_TYPE_LAST) m_flags |= NAME_TYPE_LAST;
    if (m_itemFlags & 0x800000) opening(1, COLOR_PROPERTY, 2453);
    // Bits 26 and 27 are read as one number, and 2 means 0x8000000 without 0x4000000; with both
    // set the value is 3 and no line is written.
    if (((m_itemFlags >> 26) & 3) == 2) opening(2, COLOR_PROPERTY, 55327);
    if ((m_itemFlags & 0x2) && (m_itemFlags & 0x4000) && m_type) opening(2, 1, 70534);
    if (textFlags & ITEM_TEXT_TYPE_FIRST) {
        unsigned text = 0;
        if (m_type == 0 || m_type == 17)
            text = 2461;
        else if (m_type == 8)
            text = 2454;
        else if (m_type == 21)
            text = 2460;
        else if (m_type == 11 && !(m_itemFlags & 0x100) && !(m_itemFlags & 0x20000))
            text = m_itemFlags & 0x20 ? 2458 : 2457;
        if (text) opening(0, 1, text);
    }
    // Must be set before Build reaches ProcessCode, which it skips on this flag.
    if (m_type == 17) m_flags |= NAME_SKIP_PROPERTIES;
    // 0x200000 is ITEM_FLAG_TWO_HANDED. Type 5 gets no line for it, and type 32 has a text of its
    // own.
    if ((m_itemFlags & 0x200000) && m_type != 5) opening(2, 0, m_type == 32 ? 2451 : 2452);
}

void CItemName::ClosingLines(uint32_t textFlags, uint32_t count, uint32_t value, uint32_t price) {
    // Needs a nonzero value and item flag 0x1. Bags (type 3) and type 20 never show a total.
    if ((textFlags & ITEM_TEXT_TOTAL_VALUE) && value && (m_itemFlags & 1) && m_type != 20 && m_type != 3) {
        Line(2, 0);
        // Why: in 64 bits; a total past the 32-bit range shows the largest amount rather than a wrapped one.
        const uint64_t total = (uint64_t)count * value;
        TextAppendFormat(&m_line, 2442, TEXT_PARAM_SEGMENT1, T(2393), TEXT_PARAM_SEGMENT1 + 1,
                         ItemCliFormatGold(total > UINT32_MAX ? UINT32_MAX : (uint32_t)total, 1));
        CloseLine();
    }
    if (m_flags & NAME_PRICE) {
        Line(2, 8);
        TextAppendFormat(&m_line, 2442, TEXT_PARAM_SEGMENT1, T(71728), TEXT_PARAM_SEGMENT1 + 1,
                         ItemCliFormatGold(price, 1));
        CloseLine();
    }
    // These lines go to the end of the last slot, so this step has to follow ProcessCode, whose
    // rows write to the same slot.
    if (m_flags & NAME_TYPE_LAST) {
        unsigned text = 0;
        switch (m_type) {
        case 0:
        case 17: text = 2462; break;
        case 8: text = 2455; break;
        case 10: text = 2456; break;
        case 14: text = 2459; break;
        case 31: text = 2463; break;
        case 33: text = 771; break;
        case 34: text = 770; break;
        default: break;
        }
        if (text) {
            Line(2, 0);
            TextAppend(&m_line, text);
            CloseLine();
        }
    }
}

void CItemName::Compose(TArray<wchar>* out, uint32_t n) {
    // For a component with a colour attribute the colour text replaces the whole name: base name,
    // prefix, suffix, count and colour wrap are all left out.
    if (m_type == ITEM_TYPE_COMPONENT && m_colorName != NO_TEXT) {
        TextAppendFormat(out, 56261, TEXT_PARAM_SEGMENT1, T(m_colorName));
        if (m_flags & NAME_PRICE) TextAppend(out, 71729);
        return;
    }
    const bool alt = (m_flags & NAME_ALT_FORMS) != 0;
    const wchar* prefix = m_prefix.Count() ? m_prefix.Ptr() : nullptr;
    const wchar* suffix = m_suffix.Count() ? m_suffix.Ptr() : nullptr;
    const unsigned base = TEXT_PARAM_SEGMENT1;
    const wchar* name;
    // The counted formats take n as a number. With ITEM_TEXT_PLURAL they are used for a count of 1
    // too, and so for the single name as well.
    if (n > 1 || (m_flags & NAME_PLURAL)) {
        if (prefix && suffix)
            name = TextFormat(alt ? 2360 : 2359, TEXT_PARAM_NUM1, n, base, m_baseName, base + 1, prefix, base + 2,
                              suffix);
        else if (prefix)
            name = TextFormat(2358, TEXT_PARAM_NUM1, n, base, m_baseName, base + 1, prefix);
        else if (suffix)
            name = TextFormat(alt ? 2362 : 2361, TEXT_PARAM_NUM1, n, base, m_baseName, base + 1, suffix);
        else
            name = TextFormat(2357, TEXT_PARAM_NUM1, n, base, m_baseName);
    } else {
        if (prefix && suffix)
            name = TextFormat(alt ? 2354 : 2353, base, m_baseName, base + 1, prefix, base + 2, suffix);
        else if (prefix)
            name = TextFormat(2352, base, m_baseName, base + 1, prefix);
        else if (suffix)
            name = TextFormat(alt ? 2356 : 2355, base, m_baseName, base + 1, suffix);
        else
            name = m_baseName;
    }
    if (m_flags & NAME_COLORED) {
        unsigned wrap = 2365;
        // The item flags come first; the colour for items whose lines used the property colour
        // applies only when none of them is set, and 2365 is left for the rest.
        if (m_itemFlags & 0x10)
            wrap = m_itemFlags & 0x10000000 ? 65820 : 2371;
        else if (m_itemFlags & 0x20000)
            wrap = 2368;
        else if (m_itemFlags & 0x400000)
            wrap = 2370;
        else if (m_flags & NAME_USED_PROPERTY_COLOR)
            wrap = 2367;
        TextAppendFormat(out, wrap, base, name);
    } else {
        TextAppendCoded(out, name);
    }
    if (m_flags & NAME_PRICE) TextAppend(out, 71729);
}

const wchar* CItemName::Build(const wchar* nameCode, uint32_t count, uint32_t type, uint32_t extra, uint32_t textFlags,
                              uint32_t itemFlags, uint32_t value, uint32_t price, unsigned codeCount,
                              const uint32_t* code, const wchar** fullName, const wchar** singleName,
                              const wchar** description) {
    static const wchar s_empty[1] = {0};
    Reset(nameCode, type, extra, textFlags, itemFlags);
    // Why: the name code comes from the server; one that does not validate would stop the text encoder.
    const bool named = nameCode && *nameCode && TextValidateCoded(nameCode);
    if (nameCode && *nameCode && !named) LogMsg(LOG_ERROR, "CItemName::Build: the name code is malformed; no name");
    OpeningLines(textFlags, price);
    // Runs before the property code because the rows need the requirement wherever its word
    // stands. With several such words the last one wins.
    for (unsigned i = 0; i < codeCount; ++i) {
        if (ItemCodeIsTerminator(code[i]) || ItemCodeWordId(code[i]) != ITEM_PROP_ATTRIB_REQ) continue;
        m_level = (uint8_t)ItemCodeWordLowByte(code[i]);
        m_attribRestrict = ItemCodeWordValue(code[i]);
    }
    if (!(m_flags & NAME_SKIP_PROPERTIES)) ProcessCode(codeCount, code);
    ClosingLines(textFlags, count, value, price);
    const wchar* last = nullptr;
    if (fullName) {
        // For type 20 the extra value, not the stack count, is the number shown in the full name.
        if (named) Compose(&m_fullName, type == 20 ? extra : count);
        // A missing or malformed name code gives an empty string, never null, while an empty
        // description below is given as null. The description is built in either case.
        last = *fullName = m_fullName.Count() ? m_fullName.Ptr() : s_empty;
    }
    if (singleName) {
        if (named) Compose(&m_singleName, 1);
        last = *singleName = m_singleName.Count() ? m_singleName.Ptr() : s_empty;
    }
    if (description) {
        // The slots are joined in the order 0, 1, 2, whatever order their lines were written in,
        // and empty slots add no separator.
        for (const TArray<wchar>& line : m_lines) {
            if (!line.Count()) continue;
            if (m_description.Count()) TextAppend(&m_description, LINE_SEPARATOR);
            TextAppendCoded(&m_description, line.Ptr());
        }
        last = *description = m_description.Count() ? m_description.Ptr() : nullptr;
    }
    // The last text the caller asked for, in the order full name, single name, description; null
    // when none was asked for or when the description is last and empty.
    return last;
}

// ---- Money and item types

const wchar* ItemCliFormatGold(uint32_t amount, uint32_t flag) {
    // Example: 750 is shown with the first format, 3000 as 3 with the second, and 3250 as 3 and
    // 250. The flag matters only in that last, mixed case.
    if (amount < 1000) return TextFormat(2498, TEXT_PARAM_NUM1, amount);
    if (amount % 1000 == 0) return TextFormat(2499, TEXT_PARAM_NUM1, amount / 1000);
    return TextFormat(flag ? 2500 : 2501, TEXT_PARAM_NUM1, amount / 1000, TEXT_PARAM_NUM1 + 1, amount % 1000);
}

uint32_t ItemCliTypeGetUpgradeMask(uint32_t type) {
    // A mask of 0 matches no category bit, so types past the table accept no upgrade through it.
    return type < ITEM_TYPES ? s_typeMask[type] : 0;
}

uint32_t ItemCliTypeGetLineText(uint32_t type) {
    return NameLineTypeText(type);
}

uint32_t ItemCliTypeMatchesCategory(uint32_t category, uint32_t type) {
    // The same type matches directly, without its mask. Otherwise a category is one bit of the
    // mask: type 2 has 0x1E9, so it matches 37, 38 and 40 but not 0, 39 or 41.
    if (category == type) return 1;
    const uint32_t mask = ItemCliTypeGetUpgradeMask(type);
    switch (category) {
    case 0: return (mask >> 1) & 1;
    case 37: return (mask >> 5) & 1;
    case 38: return (mask >> 3) & 1;
    case 39: return (mask >> 4) & 1;
    case 40: return mask & 1;
    case 41: return (mask >> 2) & 1;
    default: return 0;
    }
}

uint32_t ItemCliUpgradeFitsFlags(uint32_t componentFlags, uint32_t type, uint32_t baseFlags, uint32_t strict) {
    // Exactly one of the three kind flags must be set; a component with none or with several falls
    // through to 0.
    const uint32_t kinds = componentFlags & (0x10000 | 0x100000 | 0x4000000);
    const uint32_t mask = ItemCliTypeGetUpgradeMask(type);
    if (kinds == 0x4000000) return (baseFlags & 0x8000000) ? (mask >> 6) & 1 : 0;
    if (kinds == 0x10000) {
        // Flag 0x4000 refuses this kind in either mode. Strict mode also refuses a base that has
        // 0x2 and 0x40 but not 0x400.
        if ((strict && (baseFlags & 0x442) == 0x42) || (baseFlags & 0x4000)) return 0;
        return (mask >> 7) & 1;
    }
    if (kinds == 0x100000) {
        // Flag 0x8000 refuses this kind in either mode. In strict mode types with mask bit 9, such
        // as type 12 with 0x351, also need base flag 0x400.
        if ((strict && ((mask >> 9) & 1) && !(baseFlags & 0x400)) || (baseFlags & 0x8000)) return 0;
        return (mask >> 8) & 1;
    }
    return 0;
}

uint32_t ItemCliCanUpgrade(uint32_t baseItemId, uint32_t componentItemId) {
    const ItCliItem* base = ItCliItemFind(baseItemId);
    if (!base) ASSERT_TEXT("baseItem");
    // Profession and property code are read below, so both items must have their details; callers
    // have to make sure of that, or this asserts.
    if (!(base->internalFlags & ITEM_FLAG_INTERNAL_DETAIL)) ASSERT_TEXT("baseItem->IsDetailHigh()");
    const ItCliItem* component = ItCliItemFind(componentItemId);
    if (!component) ASSERT_TEXT("componentItem");
    if (!(component->internalFlags & ITEM_FLAG_INTERNAL_DETAIL)) ASSERT_TEXT("componentItem->IsDetailHigh()");
    if (component->data.type != ITEM_TYPE_COMPONENT) return 0;
    // CHAR_PROFESSIONS means the component is tied to no profession and fits any base; otherwise
    // the two professions must be equal.
    if (component->profession != CHAR_PROFESSIONS && component->profession != base->profession) return 0;
    if (!ItemCliUpgradeFitsFlags(component->data.flags, base->data.type, base->data.flags, 1)) return 0;
    const unsigned length = ItemCodeLength(component->code, component->codeCount);
    // One upgrade-type word that matches the base is enough. A component whose code has no such
    // word fits nothing.
    for (unsigned i = 0; i < length; ++i) {
        const uint32_t word = component->code[i];
        if (ItemCodeWordId(word) == ITEM_PROP_UPGRADE_TYPE &&
            ItemCliTypeMatchesCategory(ItemCodeWordValue(word), base->data.type))
            return 1;
    }
    return 0;
}
