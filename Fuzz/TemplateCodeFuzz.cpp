// TemplateCodeFuzz.cpp: template codes from arbitrary text: the classification, both decoders (wide and
// narrow), and the round trip of whatever decodes through its encoder, over skill and attribute rows that
// give every rule something to refuse; then what the template windows do with a pasted code: the range
// checks, the can-apply rules for the own character and a hero of a scripted world, the refusal texts and
// the chat text with the bytes as its name.
#include "Vq/Account/AcctTemplate.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesNames.h"

#include "Base/Rtl/Array.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Attributes spread over the professions 0..11, every fifth primary-only; skills of class 1 but every third,
// of professions 0..10.
bool TemplateCodeFuzzLoadRows() {
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        if (n == 3) {
            for (uint32_t attribute = 0; attribute < CONST_ATTRIBS; ++attribute)
                for (uint32_t word : {attribute % 12, attribute, CONST_NO_TEXT, CONST_NO_TEXT,
                                      (uint32_t)(attribute % 5 == 0)})
                    writer.U32(word);
        } else {
            list.tables[n].writePlaceholder(writer);
        }
        if (n == 0) {
            for (unsigned skill = 1; skill < SKILLS; ++skill) {
                uint8_t* record = bytes.Ptr() + skill * list.tables[n].recordBytes;
                record[40] = (uint8_t)(skill % 11); // profession
                record[50] = skill % 3 ? 1 : 0;     // class
            }
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        if (!list.tables[n].read(reader)) abort();
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
    return true;
}

void TemplateCodeFuzzSkill(const AccountTemplateDataSkill& data) {
    wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AcctTemplateSkillToCode(data, code, ACCOUNT_TEMPLATE_CODE_CHARS);
    AccountTemplateDataSkill again;
    unsigned error = 0;
    if (!AcctTemplateSkillFromCode(code, &again, &error) || error != ACCOUNT_TEMPLATE_ERROR_NONE) abort();
    if (memcmp(&again, &data, sizeof(data))) abort();
    if (AcctTemplateClassifyCode(code) != ACCOUNT_TEMPLATE_CODE_SKILL) abort();
    AccountTemplateDataSkill trimmed = data;
    AcctTemplateTrimSecondary(&trimmed);
    if (trimmed.profSecondary != (AcctTemplateUsesSecondary(data) ? data.profSecondary : 0u)) abort();
}

void TemplateCodeFuzzEquip(const AccountTemplateDataEquip& data) {
    wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AcctTemplateEquipToCode(data, code, ACCOUNT_TEMPLATE_CODE_CHARS);
    AccountTemplateDataEquip again;
    if (!AcctTemplateEquipFromCode(code, &again, nullptr) || memcmp(&again, &data, sizeof(data))) abort();
    if (AcctTemplateClassifyCode(code) != ACCOUNT_TEMPLATE_CODE_EQUIP) abort();
}

// A world where the player (1, profession 3) and a hero (2, profession 5) stand in an outpost, with chapter
// masks and secondary bits from the input; every PvP item and upgrade binds to (index % 12).
uint32_t s_fuzzWord;
TemplatesCalls TemplateCodeFuzzWorld() {
    TemplatesCalls c = {};
    c.isObserver = [] { return s_fuzzWord & 1; };
    c.mapKind = [] { return (s_fuzzWord >> 1) & 1; };
    c.chapterMaskPvm = [] { return (s_fuzzWord >> 2) & 0xF; };
    c.chapterMaskPvp = [] { return (s_fuzzWord >> 6) & 0xF; };
    c.controlledAgent = [] { return 1u; };
    c.isPvpCharacter = [] { return (s_fuzzWord >> 10) & 1; };
    c.primaryProfession = [](uint32_t agent) { return agent == 1 ? 3u : 5u; };
    c.secondaryProfession = [](uint32_t) { return 0u; };
    c.secondaryBits = [](uint32_t) { return s_fuzzWord >> 11; };
    c.agentName = [](uint32_t) -> const wchar* { return u"\x3Name\x1"; };
    c.attribEnum = [](uint32_t, unsigned*) -> const ChCliAttribRecord* { return nullptr; };
    c.barSkill = [](uint32_t, uint32_t) { return 0u; };
    c.skillRelated = [](uint32_t) { return (uint32_t)SKILLS; };
    c.pvpItemProfession = [](uint32_t index) { return index % 12; };
    c.pvpUnlockProfession = [](uint32_t index) { return index % 12; };
    c.agentInventory = [](uint32_t agent) { return agent; };
    c.equipped = [](uint32_t, uint32_t) { return 0u; };
    c.itemFlags = [](uint32_t) { return 0u; };
    c.pvpItemIndex = [](uint32_t) { return 0u; };
    c.partyBusy = [] { return 0u; };
    c.usesSecondary = AcctTemplateUsesSecondary;
    c.sendSecondary = [](uint32_t, uint32_t) {};
    c.sendAttributes = [](uint32_t, unsigned, const uint32_t*, const uint32_t*) {};
    c.sendSkillBar = [](uint32_t, unsigned, const uint32_t*) {};
    c.sendPvpItem = [](uint32_t, uint32_t, unsigned, const uint32_t*, uint32_t, uint32_t) {};
    return c;
}

// A decoded template through the windows' rules: nothing asserts, a refused template sends nothing, a
// template out of range is never applicable.
void TemplateCodeFuzzRules(const AccountTemplateDataSkill* skill, const AccountTemplateDataEquip* equip) {
    for (uint32_t agent : {1u, 2u}) {
        uint32_t flags = 0, profession = 0;
        if (skill) {
            const uint32_t ok = TemplatesSkillsCanApply(agent, *skill, &flags);
            if (ok && (flags || !TemplatesSkillsInRange(*skill))) abort();
            if (!ok && TemplatesSkillsApply(agent, *skill)) abort();
            if (TemplatesSkillsInRange(*skill))
                TemplatesCanApplyErrorText(agent, flags, skill->profPrimary, skill->profSecondary);
        }
        if (equip) {
            const uint32_t ok = TemplatesEquipmentCanApply(agent, *equip, &flags, &profession);
            if (ok && (flags || !TemplatesEquipmentInRange(*equip))) abort();
            if (!ok && TemplatesEquipmentApply(agent, *equip)) abort();
            if (profession > TEMPLATES_PROFESSION_NONE) abort();
        }
    }
}

} // namespace

int TemplateCodeFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_rows = TemplateCodeFuzzLoadRows();
    (void)s_rows;
    if (size > 4096) return 0;
    static const TemplatesCalls s_world = TemplateCodeFuzzWorld();
    TemplatesSetCallsForTest(&s_world);
    s_fuzzWord = 0;
    for (size_t i = 0; i < size && i < 4; ++i) s_fuzzWord |= (uint32_t)data[i] << (8 * i);

    // The bytes as narrow text, and as wide text (each byte a character, a byte 0xFF followed by two more a
    // character beyond Latin-1).
    std::vector<wchar> wide;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            wide.push_back((wchar)(data[i + 1] | data[i + 2] << 8));
            i += 2;
        } else {
            wide.push_back(data[i]);
        }
    }
    wide.push_back(0);

    const unsigned kind = AcctTemplateClassifyCode(wide.data());
    if (kind > ACCOUNT_TEMPLATE_CODE_NEITHER) abort();

    AccountTemplateDataSkill skill;
    unsigned error = 7;
    const unsigned isSkill = AcctTemplateSkillFromCode(wide.data(), &skill, &error);
    if (error != (isSkill ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_DECODE)) abort();
    AccountTemplateDataEquip equip;
    const unsigned isEquip = AcctTemplateEquipFromCode(wide.data(), &equip, &error);
    if (error != (isEquip ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_DECODE)) abort();
    // The classification agrees with the decoder of its kind.
    if (kind == ACCOUNT_TEMPLATE_CODE_SKILL && !isSkill) abort();
    if (kind == ACCOUNT_TEMPLATE_CODE_EQUIP && !isEquip) abort();
    // What does not decode is left cleared.
    const AccountTemplateDataSkill noSkill = {};
    const AccountTemplateDataEquip noEquip = {};
    if (isSkill)
        TemplateCodeFuzzSkill(skill);
    else if (memcmp(&skill, &noSkill, sizeof(skill)))
        abort();
    if (isEquip)
        TemplateCodeFuzzEquip(equip);
    else if (memcmp(&equip, &noEquip, sizeof(equip)))
        abort();

    // The narrow decoders over the raw bytes with their length.
    AccountTemplateDataSkill narrowSkill;
    AccountTemplateDataEquip narrowEquip;
    const unsigned narrowIsSkill =
        AcctTemplateSkillFromCode((const char*)data, (unsigned)size, &narrowSkill, nullptr);
    const unsigned narrowIsEquip =
        AcctTemplateEquipFromCode((const char*)data, (unsigned)size, &narrowEquip, nullptr);
    if (narrowIsSkill) TemplateCodeFuzzSkill(narrowSkill);
    if (narrowIsEquip) TemplateCodeFuzzEquip(narrowEquip);

    TemplateCodeFuzzRules(isSkill ? &skill : nullptr, isEquip ? &equip : nullptr);
    // The bytes reinterpreted as raw template words: what a file or the server could hold.
    if (size >= sizeof(AccountTemplateDataEquip)) {
        AccountTemplateDataSkill rawSkill;
        AccountTemplateDataEquip rawEquip;
        memcpy(&rawSkill, data, sizeof rawSkill);
        memcpy(&rawEquip, data, sizeof rawEquip);
        TemplateCodeFuzzRules(&rawSkill, &rawEquip);
    }

    // The chat text with the input as the name: one link, the name cut whole.
    TArray<wchar> chat;
    const wchar* text = TemplatesChatText(wide.data(), u"ABC", &chat);
    const size_t length = std::char_traits<wchar>::length(text);
    if (length < 6 || text[0] != u'[' || text[length - 1] != u']') abort();
    unsigned separators = 0;
    for (size_t i = 1; i + 1 < length; ++i) {
        if (text[i] == u'[' || text[i] == u']') abort();
        separators += text[i] == u';';
    }
    if (separators != 1 || length - 5 > TEMPLATES_CHAT_NAME_CHARS + 1) abort();
    // The names the list orders: antisymmetric against the reversed input.
    std::vector<wchar> reversed(wide.begin(), wide.end() - 1);
    std::reverse(reversed.begin(), reversed.end());
    reversed.push_back(0);
    const int ab = TemplatesNameCompare(wide.data(), reversed.data());
    const int ba = TemplatesNameCompare(reversed.data(), wide.data());
    if ((ab > 0) != (ba < 0) || (ab == 0) != (ba == 0)) abort();
    return 0;
}
