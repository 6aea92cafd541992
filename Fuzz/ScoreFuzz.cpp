// ScoreFuzz.cpp: the score windows over fuzzed records: score-box records (any box id, flags, icon kind and
// colour, missing entries, long and malformed texts) and removals into the box host, summary records (any
// colours, null, empty and long texts) into the banner, and score histories (any teams, slice counts and
// values), slice notices and chart messages (series switches, types, scroll positions) into the chart
// window, with time passing between. Nothing may assert; the host never holds a box outside the slots 0 to 5.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Ui/Game/Score/ScoreBox.h"
#include "Vq/Ui/Game/Score/ScoreChart.h"
#include "Vq/Ui/Game/Score/ScoreLocal.h"
#include "Vq/Ui/Game/Score/ScoreSummary.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Check hands these two to FuzzCheckFailed, so a failed condition is reported together with the
// bytes that led to it. They have to be set before the first Check of a run.
const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("ScoreFuzz", #ok, __LINE__, s_input, s_inputSize))

// Frame ids, with 0 for a frame that does not exist. StartHandler makes the host and the chart;
// the banner waits for the first Summary operation.
uint32_t s_host = 0, s_chart = 0, s_banner = 0;
// The answer of the boxTimer callback. Opcode 5 sets it straight from FuzzValue, apart from the
// frame passes, so the timer can jump backwards as well as forwards.
uint32_t s_timerMs = 0;
// The teams and values that the nextTeam and values callbacks serve. History refills both before
// it announces a new history.
std::vector<uint32_t> s_teams;
std::vector<uint32_t> s_values;

// FrameSystemInit has to come first, because the FrameCreate calls below need a running frame
// system.
void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_host = FrameCreate(0, 0, 40, ScoreBoxHostProc, 0, nullptr);
    FrameSetRect(s_host, {279, 500}, {466, 208});
    s_chart = FrameCreate(0, 0, 61, ScoreChartProc, 0, nullptr);
    FrameSetRect(s_chart, {100, 100}, {512, 400});
}

// Picks from small numbers and the edges of 8, 16, 31 and 32 bits, where counters and casts tend
// to break: 0xFFFF and 0x10000, for instance, differ once cut to 16 bits.
uint32_t FuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0,  1,  2,  3,   4,   5,      6,       7,          8,         11,
                                       12, 16, 18, 255, 256, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
    return in->Pick(special);
}

// A text of any words: empty, short, or past the message's room, made of the input's bytes.
std::u16string FuzzText(FuzzReader* in) {
    static const unsigned lengths[] = {0, 1, 3, 121, 400};
    const unsigned length = std::min(in->Pick(lengths), 400u);
    std::u16string text;
    for (unsigned i = 0; i < length; ++i) text += (char16_t)(in->Byte() | (in->Byte() << 8));
    // A zero unit would end the text early when it is passed on through c_str(). Replacing it
    // keeps the length picked above as the length a receiver sees.
    for (char16_t& c : text)
        if (!c) c = 0x0108;
    return text;
}

// The entry holds bare pointers into label and value, so both strings must live until the
// broadcast returns.
void BoxSet(FuzzReader* in) {
    const std::u16string label = FuzzText(in), value = FuzzText(in);
    MissionUiScoreEntry entry = {};
    entry.flags = in->Byte();
    entry.limit = FuzzValue(in);
    entry.text1 = label.c_str();
    entry.number1 = FuzzValue(in);
    entry.text2 = value.c_str();
    entry.number2 = FuzzValue(in);
    entry.value3 = FuzzValue(in);
    entry.value4 = FuzzValue(in);
    // The entry is missing when the low three bits of the byte are zero: 0x08 sends null, 0x09
    // sends the entry.
    const MissionUiScoreSet set = {FuzzValue(in), in->Byte() & 7 ? &entry : nullptr};
    // One byte value in sixteen, those with a zero low nibble, sends no set at all.
    FrameBroadcastMsg(UI_MSG_SCORE_ENTRY_SET, in->Byte() & 15 ? (uintptr_t)&set : 0, nullptr);
}

// The first call creates the banner with the record as its creation parameter; later calls update
// that same banner. Bits 1 and 2 of the flag byte null the two texts, and bit 4 sends an update
// without a record, which has no effect on the creating call.
void Summary(FuzzReader* in) {
    const std::u16string text1 = FuzzText(in), text2 = FuzzText(in);
    const uint8_t nulls = in->Byte();
    const CharUiScoreText record = {FuzzValue(in), nulls & 1 ? nullptr : text1.c_str(), FuzzValue(in),
                                    nulls & 2 ? nullptr : text2.c_str(), FuzzValue(in)};
    if (!s_banner) {
        s_banner = FrameCreate(0, 0x100, 112, ScoreSummaryProc, (uintptr_t)&record, nullptr);
        FrameSetRect(s_banner, {200, 50}, {400, 60});
    } else {
        FrameSendMsg(s_banner, SCORE_SUMMARY_MSG_UPDATE, nulls & 4 ? 0 : (uintptr_t)&record, nullptr);
    }
}

// Picks 0 to 6 teams with ids 1 to 31; byte 31 gives 1 + 31 % 31 = 1. Id 0 is left out because
// nextTeam returns 0 to end the list. The same id may occur twice.
void History(FuzzReader* in) {
    s_teams.clear();
    const unsigned teams = in->Byte() % 7;
    for (unsigned i = 0; i < teams; ++i) s_teams.push_back(1 + in->Byte() % 31);
    static const unsigned counts[] = {0, 1, 2, 255, 256, 257, 300, 2000};
    s_values.resize(std::min(in->Pick(counts), 3000u));
    for (uint32_t& v : s_values) v = in->Byte() & 1 ? in->Byte() : FuzzValue(in);
    // The broadcast carries no data, so both vectors must be filled by now for the callbacks to
    // serve them.
    FrameBroadcastMsg(SCORE_UI_MSG_HISTORY_SET, 0, nullptr);
}

void ChartMsg(FuzzReader* in) {
    // Looked up anew for each message; the cases that need the child skip their message when the
    // result is 0.
    const uint32_t history = FrameGetChild(s_chart, SCORE_CHART_CHILD_HISTORY);
    switch (in->Byte() % 5) {
    case 0: {
        const uint32_t words[2] = {FuzzValue(in), FuzzValue(in)};
        FrameSendMsg(s_chart, SCORE_CHART_MSG_ENABLE, in->Byte() & 1 ? (uintptr_t)words : 0, nullptr);
        break;
    }
    case 1:
        if (history) FrameSendMsg(history, SCORE_HISTORY_MSG_TYPE, FuzzValue(in), nullptr);
        break;
    case 2:
        // The cast through int32_t sign-extends to pointer width, so 0xFFFFFFFF arrives as scroll
        // position -1 rather than as a large positive one.
        if (history)
            FrameSendMsg(history, SCORE_HISTORY_MSG_SCROLL, (uintptr_t)(intptr_t)(int32_t)FuzzValue(in),
                         nullptr);
        break;
    case 3: {
        const uint32_t count = FuzzValue(in);
        FrameBroadcastMsg(SCORE_UI_MSG_HISTORY_SLICE, in->Byte() & 1 ? (uintptr_t)&count : 0, nullptr);
        break;
    }
    default: {
        const uint32_t bar = FrameGetChild(s_chart, SCORE_CHART_CHILD_SCROLL);
        if (bar) FrameNotify(bar, 7 + in->Byte() % 5, FuzzValue(in), 0);
        break;
    }
    }
}

} // namespace

int ScoreFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};

    ScoreCalls calls = ScoreDefaultCalls();
    calls.boxTimer = [](uint32_t) { return s_timerMs; };
    calls.nextTeam = [](unsigned* index) -> uint32_t {
        // The caller owns the cursor. It advances by one per team, and 0 marks the end.
        return *index < s_teams.size() ? s_teams[(*index)++] : 0;
    };
    calls.values = [](uint32_t team, uint32_t type, TArray<uint32_t>* out) {
        // Adding team and type makes the series differ from one another, though they all have the
        // same length. The sum is unsigned and may wrap: 0xFFFFFFFF for team 1 and type 0 becomes
        // 0.
        for (size_t i = 0; i < s_values.size(); ++i) out->Add(s_values[i] + team + type);
    };
    ScoreSetCallsForTest(&calls);
    s_teams.clear();
    s_values.clear();
    // A zero id makes the first Summary of this input create a banner instead of sending to one
    // from an earlier run.
    s_banner = 0;

    // The icon art comes from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("ScoreFuzz");
    (void)s_archive;
    FuzzFrameStart(StartHandler);
    // Relies on FuzzFrameStart having run StartHandler by the time it returns.
    Check(s_host != 0 && s_chart != 0);
    while (in.More()) {
        switch (in.Byte() % 8) {
        case 0:
            BoxSet(&in);
            break;
        case 1: {
            const MissionUiWord word = {FuzzValue(&in)};
            FrameBroadcastMsg(UI_MSG_SCORE_ENTRY_REMOVED, in.Byte() & 7 ? (uintptr_t)&word : 0, nullptr);
            break;
        }
        case 2:
            Summary(&in);
            break;
        case 3:
            History(&in);
            break;
        case 4:
            ChartMsg(&in);
            break;
        case 5:
            s_timerMs = FuzzValue(&in);
            break;
        case 6:
            // Width and height are chosen by separate bytes, so all four combinations of the two
            // widths and two heights occur.
            FrameSetRect(s_host, {(float)(in.Byte() * 4), (float)(in.Byte() * 3)},
                         {in.Byte() & 1 ? 466.0f : 308.0f, in.Byte() & 1 ? 208.0f : 316.0f});
            break;
        default:
            FuzzFramePass(in.Byte() * 20u);
            break;
        }
        Check(FrameIsValid(s_host));
        // Runs after every operation and visits each direct child of the host, so a box with a
        // wrong slot code is caught at the step that made it.
        for (uint32_t child = FrameGetRelated(s_host, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(s_host, FRAME_REL_CHILD_NEXT, child))
            Check(FrameGetChildCode(child) < SCORE_BOX_SLOTS);
    }
    FuzzFramePass(16);
    // The frames go before FuzzFrameQuit and FuzzFrameClose, while the frame system is still up.
    // The test calls are taken back last, so callbacks made during teardown still reach them.
    if (s_banner) FrameDestroy(s_banner);
    FrameDestroy(s_chart);
    FrameDestroy(s_host);
    s_host = 0, s_chart = 0, s_banner = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    ScoreSetCallsForTest(nullptr);
    return 0;
}
