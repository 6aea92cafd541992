// SkillTextFuzz.cpp: the skill helpers over skill rows from any bytes: rows the skill table's reader takes
// (and refuses) and rows it never sees, at any levels, with any preference, mission, sealed deck and title
// records the server could send, through the kind phrase, the description, the power level, availability,
// quarters and the stat control's figures. Nothing may assert; every text is a valid coded string and every
// power level lies in 0..15 for a title skill.
//
// Input: a few header bytes for the world, then 160-byte skill records (the table image's layout).
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Game/Controls/GmCtlSkStat.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Builds a small pretend game world and a set of skill rows from one input, then runs the text and
// query helpers over both. Header bytes fill the world, the installed callbacks answer from it,
// and a started frame supplies the property context the helpers run under. Each record is used
// twice: decoded into a row passed to helpers directly, and written into a table image offered to
// the real reader. Callbacks, table and property context outlast a call, so the end of the run
// restores the placeholders and clears the other two.
const uint8_t* s_skillTextFuzzInput = nullptr;
size_t s_skillTextFuzzSize = 0;

#define SKILL_TEXT_FUZZ_CHECK(ok)                                                                            \
    ((ok) ? (void)0 : FuzzCheckFailed("SkillTextFuzz", #ok, __LINE__, s_skillTextFuzzInput, s_skillTextFuzzSize))

constexpr unsigned SKILL_TEXT_FUZZ_RECORD = 160;
// Slot 0 of the image therefore keeps its placeholder.
constexpr unsigned SKILL_TEXT_FUZZ_FIRST = 1; // the records land on skills 1, 2, ...
EventContext* s_skillTextFuzzContext = nullptr;

// The world the helpers see, from the input's header.
struct SkillTextFuzzWorld {
    // The prefs word is a set of bits: 0 to 3 and 8 to 12 are single flags, and 4 to 7 hold the
    // primary profession. The masks and rank also serve as raw numbers for the quarter texts at
    // the end.
    uint32_t prefs, mission, seed, masks, tier, lowest, tierFlags, rank;
};
// The callbacks capture nothing, so a static is how the input's values reach them.
SkillTextFuzzWorld s_skillTextWorld;

// Keeps the context that is active while the frame starts. If this is not called, the pointer
// stays null and the entry point's check fails.
void SkillTextFuzzStart(const EventHdr*, const void*) {
    s_skillTextFuzzContext = EventContextGetActive();
}

GmSkHelpersCalls SkillTextFuzzCalls() {
    GmSkHelpersCalls calls = {};
    calls.prefFlag = [](uint32_t) { return s_skillTextWorld.prefs & 1; };
    calls.prefValue = [](uint32_t) { return s_skillTextWorld.seed; };
    calls.currentMission = [] { return s_skillTextWorld.mission; };
    calls.isChapter5Mission = [] { return s_skillTextWorld.prefs >> 1 & 1; };
    calls.isPvpMode = [] { return s_skillTextWorld.prefs >> 2 & 1; };
    calls.playerFlag11 = [] { return s_skillTextWorld.prefs >> 3 & 1; };
    calls.chapterMaskPvp = [] { return s_skillTextWorld.masks; };
    // The complement of the other mask, so each chapter bit is set in exactly one of the two:
    // masks of 5 clears bits 0 and 2 here.
    calls.chapterMaskPvm = [] { return ~s_skillTextWorld.masks; };
    calls.controlledAgent = [] { return 5u; };
    // The shift binds tighter than the mask, so prefs of 0x25 gives 2. The range is 0 to 15.
    calls.primaryProfession = [](uint32_t) { return s_skillTextWorld.prefs >> 4 & 15; };
    // Agent 5 is the controlled one and agent 6 the hero. The row test asks for power levels with
    // both, so both answers are used.
    calls.isHero = [](uint32_t agent) { return agent == 6; };
    // Gives values below and above any sensible level: attribute 0 yields -40, 5 yields -5 and 8
    // yields 16.
    calls.attributeValue = [](uint32_t, uint32_t attribute) { return (int32_t)(attribute * 7) - 40; };
    // Hands out each title index once, then all ones without moving the cursor, so asking again
    // after the end gives the same answer.
    calls.titleNext = [](unsigned* cursor) { return *cursor < CONST_TITLES ? (*cursor)++ : 0xFFFFFFFFu; };
    // The out values are written even when the answer is false, so a caller that ignores the
    // result sees input-chosen numbers.
    calls.titleRecord = [](uint32_t, uint32_t* tier, uint32_t* lowest) {
        *tier = s_skillTextWorld.tier;
        *lowest = s_skillTextWorld.lowest;
        return (s_skillTextWorld.prefs & 0x100) == 0;
    };
    calls.titleTier = [](uint32_t, uint32_t* flags, uint32_t* rank) {
        *flags = s_skillTextWorld.tierFlags;
        *rank = s_skillTextWorld.rank;
        return (s_skillTextWorld.prefs & 0x200) == 0;
    };
    // Parity splits neighbouring skills: with seed 2, skill 3 is in the deck (3 ^ 2 = 1) and skill
    // 4 is not (4 ^ 2 = 6).
    calls.sealedDeckHas = [](unsigned skill, uint32_t seed, unsigned, bool) { return ((skill ^ seed) & 1) != 0; };
    // Puts the first records' skills on the bar, so hot key 0 holds skill 1, the first record.
    calls.skillBarSkill = [](uint32_t, unsigned hotkey) { return SKILL_TEXT_FUZZ_FIRST + hotkey; };
    calls.keyAction148Held = [] { return (s_skillTextWorld.prefs & 0x400) != 0; };
    calls.selectManual = [] { return 9u; };
    calls.selectAuto = [] { return s_skillTextWorld.prefs & 0x800 ? 11u : 0u; };
    calls.validate = [](uint32_t) { return true; };
    calls.autoIsActive = [] { return (s_skillTextWorld.prefs & 0x1000) != 0; };
    calls.setManual = [](uint32_t) {};
    calls.canTarget = [](uint32_t kind, uint32_t agent) { return ((kind + agent) & 1) != 0; };
    calls.skillUse = [](uint32_t, unsigned, uint32_t, bool) {};
    return calls;
}

// The null test comes first so that the validator is only given a real pointer.
bool SkillTextFuzzValid(const wchar* coded) {
    return coded && TextValidateCoded(coded);
}

// Tests one row in two ways: as a value passed straight to the helpers, whatever its fields hold,
// and by skill number through the table, which holds the input's row only if the reader took the
// image.
void SkillTextFuzzRow(const ConstSkillData& row, unsigned skill, FuzzReader& in) {
    const unsigned a = in.Byte(), b = in.Byte();
    for (const bool plain : {false, true}) {
        const uint32_t kind = GmSkillGetTypeTextIdOf(row, plain);
        SKILL_TEXT_FUZZ_CHECK(kind != 0);
    }
    SKILL_TEXT_FUZZ_CHECK(SkillTextFuzzValid(GmSkillGetDescriptionOf(row, a, b, in.Byte() & 1)));
    // The calls below take a skill number in place of the row, so a number past the table must not
    // reach them.
    if (skill >= SKILLS) return;
    SKILL_TEXT_FUZZ_CHECK(SkillTextFuzzValid(GmSkillGetDescriptionRange(skill)));
    SKILL_TEXT_FUZZ_CHECK(SkillTextFuzzValid(GmSkillGetDescriptionAtLevel(skill, a)));
    SKILL_TEXT_FUZZ_CHECK(SkillTextFuzzValid(GmSkillGetTypeText(skill)));
    SKILL_TEXT_FUZZ_CHECK(SkillTextFuzzValid(GmSkillGetAttributeName(skill)));
    for (const uint32_t agent : {5u, 6u}) {
        const unsigned level = GmSkillGetPowerLevel(skill, agent);
        // Only rows with a title inside the title table are held to this bound. For others the
        // attribute callback can supply numbers below 0 and above 15.
        if (row.title < CONST_TITLES) SKILL_TEXT_FUZZ_CHECK(level <= 15);
    }
    (void)GmSkillIsAvailable(skill);
    for (uint32_t type = 0; type < GM_CTL_SKILL_STAT_TYPES; ++type)
        SKILL_TEXT_FUZZ_CHECK(SkillTextFuzzValid(GmCtlSkillGetStatTooltip(skill, type)));
    // The remainder keeps the hot key on the bar. Agent 5 is the controlled agent of the
    // callbacks, and their skillUse does nothing.
    GmSkillUseHotkey(5, in.Byte() % CHAR_SKILL_HOTKEYS);
    TextReleaseBuffers();
}

} // namespace

int SkillTextFuzzOneInput(const uint8_t* data, size_t size) {
    // The header takes its bytes out of the same 2560, so at most 15 whole records fit.
    if (size > 16 * SKILL_TEXT_FUZZ_RECORD) return 0;
    s_skillTextFuzzInput = data;
    s_skillTextFuzzSize = size;
    FuzzReader in = {data, size, 0};
    // Made once, on the first input that gets here and before any record is committed, so it holds
    // the table's blank image. The bytes are copied out because the array they were written to
    // ends with the lambda.
    static const std::vector<uint8_t> s_placeholder = [] {
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        ConstSkillTables().tables[0].writePlaceholder(writer);
        return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    }();
    s_skillTextWorld.prefs = in.Word();
    // The remainder can equal MISSIONS itself, one past the last valid index.
    s_skillTextWorld.mission = in.Unit() % (MISSIONS + 1);
    s_skillTextWorld.seed = in.Byte();
    s_skillTextWorld.masks = in.Word();
    s_skillTextWorld.tier = in.Unit();
    s_skillTextWorld.lowest = in.Unit() % 4u;
    s_skillTextWorld.tierFlags = in.Byte();
    s_skillTextWorld.rank = in.Word();
    const GmSkHelpersCalls calls = SkillTextFuzzCalls();
    GmSkHelpersSetCallsForTest(&calls);

    // Cleared first, or a pointer left by the previous input would pass the check below.
    s_skillTextFuzzContext = nullptr;
    FuzzFrameStart(SkillTextFuzzStart);
    SKILL_TEXT_FUZZ_CHECK(s_skillTextFuzzContext != nullptr);
    PropContextSet(s_skillTextFuzzContext->property);

    // The records as rows the helpers take directly, and through the table's reader, which refuses an image
    // with a row out of its ranges (the placeholders stay then).
    std::vector<uint8_t> image = s_placeholder;
    std::vector<ConstSkillData> rows;
    unsigned skill = SKILL_TEXT_FUZZ_FIRST;
    // The subtraction is unsigned, so it relies on the position never passing the size. A trailing
    // part of a record is ignored, and the second test keeps the write below inside the image.
    while (in.size - in.at >= SKILL_TEXT_FUZZ_RECORD && skill < SKILLS) {
        uint8_t* record = image.data() + skill * SKILL_TEXT_FUZZ_RECORD;
        memcpy(record, in.data + in.at, SKILL_TEXT_FUZZ_RECORD);
        memcpy(record, &skill, 4); // the record's own index, or the reader refuses every image
        ConstReader reader(record, SKILL_TEXT_FUZZ_RECORD);
        ConstSkillData row{};
        row.skillId = reader.U32();
        // The order of this list is the order in which the record is read; moving an entry would
        // put its value into the wrong field.
        for (uint32_t* word : {&row.skillKey, &row.chapter, &row.type, &row.flags, &row.flags2, &row.flags3,
                               &row.flags4, &row.flags5, &row.attackCompat})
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
        for (uint32_t* word : {&row.duration0, &row.duration15, &row.recharge, &row.animation, &row.animation2,
                               &row.value88, &row.scale1At0, &row.scale1At15, &row.scale2At0, &row.scale2At15})
            *word = reader.U32();
        rows.push_back(row);
        in.at += SKILL_TEXT_FUZZ_RECORD;
        ++skill;
    }
    const ConstTable& table = ConstSkillTables().tables[0];
    ConstReader imageReader(image.data(), (unsigned)image.size());
    // A refused image is not committed, so the table then keeps the rows it had.
    if (table.read(imageReader)) table.commit();

    for (unsigned n = 0; n < rows.size(); ++n) {
        // Each row gets its own reader over the whole input, since the main one has gone past the
        // records. Starts are seven bytes apart and wrap: with 200 bytes, row 3 starts at 21 and
        // row 29 at 203 % 200 = 3. The inner choice avoids a remainder by zero.
        FuzzReader levels = {data, size, (size_t)(n * 7) % (size ? size : 1)};
        SkillTextFuzzRow(rows[n], SKILL_TEXT_FUZZ_FIRST + n, levels);
    }
    // The signed cast lets the value go below zero, and 64ths are finer than quarters, so values
    // between two quarters occur: 80 gives 1.25 and 81 a little more.
    SKILL_TEXT_FUZZ_CHECK(SkillTextFuzzValid(GmSkillFormatQuarters((float)(int32_t)s_skillTextWorld.rank / 64)));
    float any;
    // Copies the bits rather than converting the number, so any float can appear: 0x7F800000
    // becomes infinity.
    memcpy(&any, &s_skillTextWorld.masks, 4);
    SKILL_TEXT_FUZZ_CHECK(SkillTextFuzzValid(GmSkillFormatQuarters(any)));

    // The placeholders again, for the next input.
    ConstReader restore(s_placeholder.data(), (unsigned)s_placeholder.size());
    if (table.read(restore)) table.commit();
    // The helpers were given the address of a local, so it must be taken back before this function
    // returns.
    GmSkHelpersSetCallsForTest(nullptr);
    TextReleaseBuffers();
    // The property context came from the frame's event context, so it stops being current before
    // that frame is closed.
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    return 0;
}
