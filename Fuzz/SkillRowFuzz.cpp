// SkillRowFuzz.cpp: skill rows from any bytes through the skill list's eight grouping methods, with and
// without an agent whose professions come from the input. Nothing may assert; every name is a valid coded
// string; the attribute method's codes stay in 0..99 and the cost method's in its three ranges.
//
// Input: three header bytes (agent, primary, secondary), then 160-byte skill records (the table image's layout).
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListSort.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"

#include <cstdint>
#include <cstring>

namespace {

const uint8_t* s_skillRowFuzzInput = nullptr;
size_t s_skillRowFuzzSize = 0;

#define SKILL_ROW_FUZZ_CHECK(ok)                                                                             \
    ((ok) ? (void)0 : FuzzCheckFailed("SkillRowFuzz", #ok, __LINE__, s_skillRowFuzzInput, s_skillRowFuzzSize))

constexpr unsigned SKILL_ROW_FUZZ_RECORD = 160;
EventContext* s_skillRowFuzzContext = nullptr;

void SkillRowFuzzStart(const EventHdr*, const void*) {
    s_skillRowFuzzContext = EventContextGetActive();
}

ConstSkillData SkillRowFuzzRow(const uint8_t* record, unsigned skill) {
    ConstReader reader(record, SKILL_ROW_FUZZ_RECORD);
    ConstSkillData row{};
    row.skillId = reader.U32();
    for (uint32_t* word : {&row.skillKey, &row.chapter, &row.type, &row.flags, &row.flags2, &row.flags3, &row.flags4,
                           &row.flags5, &row.attackCompat})
        *word = reader.U32();
    row.profession = reader.U8();
    row.attribute = reader.U8();
    row.title = reader.U8();
    row.relatedSkill = reader.U32();
    for (uint8_t* byte : {&row.comboState, &row.targetKind, &row.kindByte, &row.skillClass, &row.extraCost,
                          &row.energyCostIndex, &row.healthSacrifice})
        *byte = reader.U8();
    row.adrenaline = reader.U16();
    row.activation = reader.F32();
    row.value64 = reader.F32();
    for (uint32_t* word : {&row.duration0, &row.duration15, &row.recharge})
        *word = reader.U32();
    row.skillId = skill;
    // The type phrase is the skill helpers' (fuzzed by SkillTextFuzz); keep the kind within its table.
    row.type %= 30;
    return row;
}

} // namespace

int SkillRowFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * SKILL_ROW_FUZZ_RECORD) return 0;
    s_skillRowFuzzInput = data;
    s_skillRowFuzzSize = size;
    FuzzReader in = {data, size, 0};
    GmCtlSkListAgentProfessions agent = {};
    agent.agent = in.Byte() & 1 ? 5u : 0u;
    agent.primary = in.Byte() % 12;
    agent.secondary = in.Byte() % 12;
    // The type method's names ask the skill helpers, which read one preference flag.
    GmSkHelpersCalls helpers = GmSkHelpersDefaultCalls();
    helpers.prefFlag = [](uint32_t) { return 0u; };
    helpers.isChapter5Mission = [] { return 0u; };
    GmSkHelpersSetCallsForTest(&helpers);
    s_skillRowFuzzContext = nullptr;
    FuzzFrameStart(SkillRowFuzzStart);
    SKILL_ROW_FUZZ_CHECK(s_skillRowFuzzContext != nullptr);
    PropContextSet(s_skillRowFuzzContext->property);
    unsigned skill = 1;
    while (in.size - in.at >= SKILL_ROW_FUZZ_RECORD) {
        const ConstSkillData row = SkillRowFuzzRow(in.data + in.at, skill++);
        in.at += SKILL_ROW_FUZZ_RECORD;
        for (uint32_t method = 0; method < SKILL_LIST_SORT_METHODS; ++method) {
            const GmCtlSkListGroup group = GmCtlSkListGroupOf(method, row, agent, true);
            SKILL_ROW_FUZZ_CHECK(group.name != nullptr);
            SKILL_ROW_FUZZ_CHECK(TextValidateCoded(group.name));
            if (method == SKILL_LIST_SORT_ATTRIBUTE) SKILL_ROW_FUZZ_CHECK(group.groupCode < 100);
            if (method == SKILL_LIST_SORT_COST)
                SKILL_ROW_FUZZ_CHECK(group.groupCode == 0 || (group.groupCode >> 16) == 1 || (group.groupCode >> 16) == 2);
        }
        TextReleaseBuffers();
    }
    PropContextSet(nullptr);
    FuzzFrameQuit();
    FuzzFrameClose();
    GmSkHelpersSetCallsForTest(nullptr);
    return 0;
}
