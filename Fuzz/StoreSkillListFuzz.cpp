// StoreSkillListFuzz.cpp: the store's skill list under decoded names of any code (chapter, profession and
// skill of listed skills or any word) and any text (long, empty, with any code units), between fills for any
// store entry and frame passes. Nothing may assert; a filled cell always holds a listed skill and a name
// shorter than the list's name buffer.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreSkillList.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("StoreSkillListFuzz", #ok, __LINE__, s_input, s_inputSize))

EventContext* s_context = nullptr;
uint32_t s_list = 0;

void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_list = FrameCreate(0, 0, 1, StoreSkillListProc, 0, nullptr);
    FrameSetRect(s_list, {0, 0}, {600, 400});
}

// Content files that never open: nothing reaches the downloader.
const StoreCalls s_world = {
    [] { return (uint64_t)0; },
    [] { return (uint64_t)0; },
    [](uint32_t) { return 0u; },
    [] { return 1u; },
    [] { return 0u; },
    [](uint32_t msgId, uintptr_t wparam) { FrameBroadcastMsg(msgId, wparam, nullptr); },
    [](uint32_t) {},
    [](uint32_t) { return (HFile) nullptr; },
    [](HFile) { return false; },
    [](HFile) {},
};

// Player skills 1..60 spread over chapters 0..4 and professions 0..10, every fifth elite; the rest of the table
// stays placeholder rows, which no group lists.
constexpr uint32_t FUZZ_SKILLS = 60;
bool LoadSkills() {
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        if (list.tables[n].chunkId != CONST_CHUNK_SKILL) continue;
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[n].writePlaceholder(writer);
        // The placeholder's own players' skills are set aside: the fuzzer's are the only ones.
        for (uint32_t id = CONST_SKILL_FIXTURE_FIRST; id <= CONST_SKILL_FIXTURE_LAST; ++id)
            bytes.Ptr()[id * list.tables[n].recordBytes + 50] = 0;
        for (uint32_t skill = 1; skill <= FUZZ_SKILLS; ++skill) {
            uint8_t* record = bytes.Ptr() + skill * list.tables[n].recordBytes;
            const uint32_t chapter = skill % 5, flags = skill % 5 == 0 ? (uint32_t)SKILLFLAG_ELITE : 0u;
            memcpy(record + 8, &chapter, 4); // the third word
            memcpy(record + 16, &flags, 4);  // the fifth
            record[40] = (uint8_t)(skill % 11); // the profession, after ten words
            record[50] = 1;                     // the class of a player's skill
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        if (!list.tables[n].read(reader)) return false;
        list.tables[n].commit();
    }
    return true;
}

void Decode(FuzzReader& in) {
    uint32_t code = 0;
    if (in.Byte() < 200) {
        const uint32_t skill = 1 + in.Byte() % FUZZ_SKILLS;
        const uint32_t chapter = in.Byte() & 1 ? skill % 5 : in.Byte() % 8;
        code = StoreSkillNameCode(chapter, skill % 11, skill);
    } else {
        code = in.Word();
    }
    std::vector<wchar> text(in.Byte() < 32 ? 200u + in.Byte() : in.Byte() % 24);
    for (wchar& unit : text) unit = (wchar)in.Unit();
    text.push_back(0);
    const FrameMsgTextDecoded decoded = {code, text.data()};
    FrameMsgSend(FrameFromId(s_list), FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded, nullptr);
}

void CheckRows() {
    uint32_t page = 0;
    FrameSendMsg(s_list, STORE_SKILL_LIST_MSG_GET_PAGE, 0, &page);
    uint32_t code = 0, frame = 0;
    CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
    while (frame) {
        StoreSkillPairView view = {};
        FrameSendMsg(frame, STORE_SKILL_PAIR_MSG_GET, 0, &view);
        for (unsigned i = 0; i < 2 && view.names[0]; ++i) {
            Check(view.skills[i] <= FUZZ_SKILLS);
            Check(StrLen(view.names[i]) < STORE_SKILL_NAME_CHARS);
        }
        CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
    }
}

} // namespace

int StoreSkillListFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("StoreSkillListFuzz");
    (void)s_archive;
    static const bool s_loaded = LoadSkills();
    if (!s_loaded) abort();
    StoreTestSetCalls(&s_world);
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    s_context = nullptr;
    s_list = 0;
    FuzzFrameStart(StartHandler);
    Check(s_context && s_list);
    PropContextSet(s_context->property);
    static const uint32_t s_entries[] = {27, 28, 29, 49, 50, 51, 52, 53, 19, 0};
    while (in.More()) {
        PropContextSet(s_context->property); // a pass leaves the process's default context current
        switch (in.Byte() % 8) {
        case 0: FrameSendMsg(s_list, STORE_SKILL_LIST_MSG_FILL, in.Pick(s_entries), nullptr); break;
        case 7: FuzzFramePass(in.Byte() % 100); break;
        default: Decode(in); break;
        }
        CheckRows();
    }
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    StoreTestSetCalls(nullptr);
    return 0;
}
