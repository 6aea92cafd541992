// TemplateCodeFuzz.cpp: template codes from arbitrary text: the classification, both decoders (wide and
// narrow), and the round trip of whatever decodes through its encoder, over skill and attribute rows that
// give every rule something to refuse.
#include "Vq/Account/AcctTemplate.h"

#include "Base/Rtl/Array.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

} // namespace

int TemplateCodeFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_rows = TemplateCodeFuzzLoadRows();
    (void)s_rows;
    if (size > 4096) return 0;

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
    return 0;
}
