// TemplateCodeBench.cpp: template code decoding (a full skill build and a full equipment set, each read and
// checked against the tables) beside GLib's Base64 decoding of as many characters (its step decoder into a
// buffer of the caller's, so no allocation is timed on either side); target 2x. GLib's allocating
// whole-text call is printed beside it for reference. Before timing, both codes are checked to decode to
// what was encoded.
#include "Bench/BenchRatio.h"
#include "Vq/Account/AcctTemplate.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstring>
#include <string>

namespace {

// Attributes of professions 1 and 2 (ids alternate), skills of class 1 of professions 0 to 2: every rule of
// the decoder runs on every field and passes.
void TemplateBenchLoadRows() {
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        if (n == 3) {
            for (uint32_t attribute = 0; attribute < CONST_ATTRIBS; ++attribute)
                for (uint32_t word : {attribute % 2 + 1, attribute, CONST_NO_TEXT, CONST_NO_TEXT, 0u})
                    writer.U32(word);
        } else {
            list.tables[n].writePlaceholder(writer);
        }
        if (n == 0) {
            for (unsigned skill = 1; skill < SKILLS; ++skill) {
                uint8_t* record = bytes.Ptr() + skill * list.tables[n].recordBytes;
                record[40] = (uint8_t)(skill % 3); // profession
                record[50] = 1;                    // class
            }
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        if (!list.tables[n].read(reader)) abort();
    }
    for (unsigned n = 0; n < list.count; ++n) list.tables[n].commit();
}

struct TemplateBenchCodes {
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    std::u16string skillCode, equipCode;
    std::string narrow; // both codes, for the peer
};

const TemplateBenchCodes& TemplateBenchGetCodes() {
    static const TemplateBenchCodes s_codes = [] {
        TemplateBenchLoadRows();
        TemplateBenchCodes c = {};
        c.skill.profPrimary = 1;
        c.skill.profSecondary = 2;
        c.skill.attribCount = 8;
        for (unsigned i = 0; i < 8; ++i) {
            c.skill.attrib[i] = 41 + i; // wide ids: attribute width code 2
            c.skill.attribValue[i] = i + 4;
        }
        for (unsigned i = 0; i < 8; ++i) c.skill.skill[i] = 3000 + 17 * i; // skill width code 4
        c.equip.count = 7;
        for (unsigned i = 0; i < 7; ++i) c.equip.items[i] = {i, 300 + i, 3, {380 + i, 7 * i, 100}, 13 - i};
        wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AcctTemplateSkillToCode(c.skill, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        c.skillCode = code;
        AcctTemplateEquipToCode(c.equip, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        c.equipCode = code;
        for (char16_t ch : c.skillCode + c.equipCode) c.narrow.push_back((char)ch);
        return c;
    }();
    return s_codes;
}

void BM_TemplateCodeDecode(benchmark::State& state) {
    const TemplateBenchCodes& c = TemplateBenchGetCodes();
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    if (!AcctTemplateSkillFromCode(c.skillCode.c_str(), &skill, nullptr) ||
        memcmp(&skill, &c.skill, sizeof(skill)) ||
        !AcctTemplateEquipFromCode(c.equipCode.c_str(), &equip, nullptr) ||
        memcmp(&equip, &c.equip, sizeof(equip))) {
        state.SkipWithError("the codes do not read back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(AcctTemplateSkillFromCode(c.skillCode.c_str(), &skill, nullptr));
        benchmark::DoNotOptimize(AcctTemplateEquipFromCode(c.equipCode.c_str(), &equip, nullptr));
        benchmark::ClobberMemory();
    }
    state.counters["chars"] = (double)c.narrow.size();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.narrow.size());
}
BENCHMARK(BM_TemplateCodeDecode);

void BM_GlibBase64Decode(benchmark::State& state) {
    const TemplateBenchCodes& c = TemplateBenchGetCodes();
    const std::string skill = c.narrow.substr(0, c.skillCode.size());
    const std::string equip = c.narrow.substr(c.skillCode.size());
    guchar out[ACCOUNT_TEMPLATE_CODE_CHARS * 2];
    for (auto _ : state) {
        gint decodeState = 0;
        guint save = 0;
        benchmark::DoNotOptimize(g_base64_decode_step(skill.data(), skill.size(), out, &decodeState, &save));
        decodeState = 0;
        save = 0;
        benchmark::DoNotOptimize(g_base64_decode_step(equip.data(), equip.size(), out, &decodeState, &save));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.narrow.size());
}
BENCHMARK(BM_GlibBase64Decode);

// GLib's whole-text call as callers use it (it measures the text and allocates the result), for reference.
void BM_GlibBase64DecodeAlloc(benchmark::State& state) {
    const TemplateBenchCodes& c = TemplateBenchGetCodes();
    const std::string skill = c.narrow.substr(0, c.skillCode.size());
    const std::string equip = c.narrow.substr(c.skillCode.size());
    for (auto _ : state) {
        gsize bytes = 0;
        g_free(g_base64_decode(skill.c_str(), &bytes));
        benchmark::DoNotOptimize(bytes);
        g_free(g_base64_decode(equip.c_str(), &bytes));
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.narrow.size());
}
BENCHMARK(BM_GlibBase64DecodeAlloc);

const BenchPair s_templateBenchPairs[] = {{"BM_TemplateCodeDecode", "BM_GlibBase64Decode"},
                                          {"BM_TemplateCodeDecode", "BM_GlibBase64DecodeAlloc"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_templateBenchPairs)
