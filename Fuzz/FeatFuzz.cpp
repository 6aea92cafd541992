// FeatFuzz.cpp: the feat board over a scripted mission module whose lists are fuzzed entries (any rank,
// detail flag, score and name count, names present or missing), with fuzzed board requests, list answers,
// page switches and detail tooltips of any {board, page, rank}. Nothing may assert, and a page never holds
// more rows than the list it last took (the answer for the board shown and that page) had entries.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/Game/Feat/FeatBoard.h"
#include "Vq/Ui/Game/Feat/FeatLocal.h"

#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("FeatFuzz", #ok, __LINE__, s_input, s_inputSize))

uint32_t s_board = 0;
std::vector<MissionCliFeatEntry> s_entries;
const wchar* const s_names[] = {u"Ann", u"", u"Cy"};
// A word no coded string starts with, and a text id's word without its end.
const wchar s_badTitle[] = {0x0003, 0x0041, 0};
const wchar s_openTitle[] = {0x0108, 0x8101, 0};
const wchar* const s_titles[] = {s_badTitle, s_openTitle};

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_board = FrameCreate(0, 0x300, 12, FeatBoardProc, 0, nullptr);
    FrameSetRect(s_board, {100, 100}, {500, 400});
}

uint32_t FuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 2, 3, 4, 7, 8, 12, 13, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
    return in->Pick(special);
}

unsigned PageRows(uint32_t page) {
    const uint32_t tabs = FrameGetChild(s_board, FEAT_BOARD_CHILD_TABS);
    const uint32_t view = tabs ? CtlPageGetPageFrame(tabs, (int32_t)page) : 0;
    const uint32_t feat = view ? CtlViewGetPage(view) : 0;
    const uint32_t list = feat ? FrameGetChild(feat, FEAT_PAGE_CHILD_LIST) : 0;
    unsigned rows = 0;
    for (uint32_t child = list ? FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0) : 0; child;
         child = FrameGetRelated(list, FRAME_REL_CHILD_NEXT, child))
        ++rows;
    return rows;
}

} // namespace

int FeatFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};

    FeatCalls calls = {};
    calls.request = [](uint32_t, uint32_t) {};
    // Every board and page answers with the same fuzzed list.
    calls.entry = [](uint32_t, uint32_t, unsigned index) -> const MissionCliFeatEntry* {
        return index < s_entries.size() ? &s_entries[index] : nullptr;
    };
    calls.agentExists = [](uint32_t agent) { return (agent & 1) != 0; };
    calls.agentName = [](uint32_t agent) -> const wchar* { return agent & 2 ? u"Sentry" : nullptr; };
    calls.boardText = [](uint32_t board) { return board & 1 ? 5000u + board : 0u; };
    calls.missionNameText = [] { return 0u; };
    FeatSetCallsForTest(&calls);
    s_entries.clear();

    // The art comes from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("FeatFuzz");
    (void)s_archive;
    FuzzFrameStart(StartHandler);
    Check(s_board != 0);
    std::vector<uint32_t> tips;
    // Why: a page keeps its rows until an answer for the board shown and that page refills it; the list has
    // changed meanwhile, so each page is checked against the size the list had when the page took it.
    uint32_t shown = FEAT_BOARDS;
    size_t taken[FEAT_PAGES] = {};
    while (in.More()) {
        switch (in.Byte() % 6) {
        case 0: { // the list changes
            s_entries.resize(in.Byte() % 41);
            for (MissionCliFeatEntry& entry : s_entries) {
                entry = {};
                entry.id = FuzzValue(&in);
                entry.kind = in.Byte() & 1;
                entry.subkey = FuzzValue(&in);
                entry.position = FuzzValue(&in);
                entry.value = FuzzValue(&in);
                const uint8_t title = in.Byte() % 4;
                entry.title = title == 0 ? nullptr : title == 1 ? u"" : title == 2 ? s_titles[0] : s_titles[1];
                entry.nameCount = in.Byte() % 12;
                for (unsigned i = 0; i < 8; ++i) entry.names[i] = (in.Byte() & 3) ? s_names[i % 3] : nullptr;
            }
            break;
        }
        case 1: {
            const uint32_t record[2] = {FuzzValue(&in), FuzzValue(&in)};
            const bool sent = in.Byte() & 1;
            FrameBroadcastMsg(FEAT_UI_MSG_SHOW, sent ? (uintptr_t)record : 0, nullptr);
            if (sent && record[1] < FEAT_BOARDS) shown = record[1];
            break;
        }
        case 2: {
            const uint32_t record[2] = {FuzzValue(&in), FuzzValue(&in)};
            FrameBroadcastMsg(FEAT_UI_MSG_LIST, (uintptr_t)record, nullptr);
            if (record[0] == shown && shown < FEAT_BOARDS && record[1] < FEAT_PAGES)
                taken[record[1]] = s_entries.size();
            for (uint32_t page = 0; page < FEAT_PAGES; ++page) Check(PageRows(page) <= taken[page]);
            break;
        }
        case 3: {
            const uint32_t tabs = FrameGetChild(s_board, FEAT_BOARD_CHILD_TABS);
            const uint32_t page = in.Byte() % FEAT_PAGES;
            CtlPageSelectPage(tabs, (int32_t)page);
            FrameNotify(tabs, CTL_PAGE_NOTIFY_SELECTED, page, 0);
            break;
        }
        case 4: {
            const FeatDetailCreate create = {FuzzValue(&in), FuzzValue(&in), FuzzValue(&in)};
            const uint32_t tip = FrameCreate(0, 0, 0, FeatDetailProc, (uintptr_t)&create, nullptr);
            MathVec2 size = {0, 0};
            FrameMeasure(&size, tip, {(float)(in.Byte() * 4), 0});
            tips.push_back(tip);
            break;
        }
        default: FuzzFramePass(in.Byte() * 200u); break;
        }
        Check(FrameIsValid(s_board));
    }
    for (uint32_t tip : tips) FrameDestroy(tip);
    FrameDestroy(s_board);
    s_board = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    FeatSetCallsForTest(nullptr);
    s_entries.clear();
    return 0;
}
