// AttribFuzz.cpp: the attribute list, the statistic displays, the attribute tooltip and the statistics,
// faction and title panels over a fake character module whose attribute records, points, professions,
// statistics and title records are fuzzed (attribute ids past the table, levels and costs of any sign, ranges
// that do not hold the experience, thresholds equal or reversed, caption templates that are no coded strings).
// Nothing may assert, and the list never holds a row for an attribute outside the table or twice.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Attributes/Attrib.h"
#include "Vq/Ui/Game/Attributes/AttribLocal.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The input is kept in statics so that Check can hand it to FuzzCheckFailed from helpers such as
// CheckList, which are not passed it.
const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("AttribFuzz", #ok, __LINE__, s_input, s_inputSize))

// Order matters: the enumerate call walks this vector by index, and FindRecord answers with the
// first match when ids repeat.
std::vector<ChCliAttribRecord> s_records; // of agents 1 and 2 alike
int32_t s_points = 0;
// Several fake calls share these slots: 3 also answers the total, 5 the secondary bits, 6 the hero
// flags, 7 the player's title tier and 8 the player flags. One statistic changed by case 4 can
// therefore change other answers too.
uint32_t s_stats[15] = {};
uint32_t s_range[2] = {0, 1};
uint32_t s_map = 0, s_pvp = 0, s_flags = 0, s_world = 0, s_primary = 0, s_secondary = 0;
std::map<uint32_t, AttribTitleData> s_titles;
uint32_t s_list = 0, s_stats9 = 0, s_stats0 = 0, s_statsPanel = 0, s_factions = 0, s_titlesPage = 0, s_window = 0;

// A word no coded string starts with, and a text id's word without its end.
const wchar s_badText[] = {0x0003, 0x0041, 0};
const wchar s_openText[] = {0x0108, 0x8101, 0};

// The table favours edges: 50, 51 and 52 lie around the list's bound of 51, and callers that cast
// to int32_t get -1 from 0xFFFFFFFF and the lowest integer from 0x80000000.
uint32_t FuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 2, 3, 4, 11, 12, 13, 20, 50, 51, 52, 1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    return in->Pick(special);
}

// The comparison is unsigned, so a record whose id is -1 is found as 0xFFFFFFFF. The pointer leads
// into s_records and may dangle once case 0 resizes it.
const ChCliAttribRecord* FindRecord(uint32_t attribute) {
    for (const ChCliAttribRecord& record : s_records)
        if ((uint32_t)record.attribId == attribute) return &record;
    return nullptr;
}

// Runs from FuzzFrameStart, and the frame system must be initialised before a frame is created.
// GmCharStatProc is created twice, with parameters 9 and 0, to cover two displays of the same
// procedure.
void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_list = FrameCreate(0, 0x300, 10, AttribListProc, 0, nullptr);
    s_stats9 = FrameCreate(0, 0x300, 11, GmCharStatProc, 9, nullptr);
    s_stats0 = FrameCreate(0, 0x300, 12, GmCharStatProc, 0, nullptr);
    s_statsPanel = FrameCreate(0, 0x300, 13, AttribStatsProc, 0, nullptr);
    s_factions = FrameCreate(0, 0x300, 14, AttribFactionsProc, 0, nullptr);
    s_titlesPage = FrameCreate(0, 0x300, 15, AttribTitlesProc, 0, nullptr);
    s_window = FrameCreate(0, 0x300, 16, AttribFrameProc, 0, nullptr);
    for (uint32_t frame : {s_list, s_statsPanel, s_factions, s_titlesPage, s_window})
        FrameSetRect(frame, {50, 50}, {400, 500});
}

// The lambdas capture nothing and read the statics when called, so an operation's changes show in
// the next answer without installing the table again.
AttribCalls FuzzCalls() {
    AttribCalls calls = {};
    // Operations name agents 0 to 3, but just 1 and 2 have records, so 0 and 3 exercise the null
    // answer.
    calls.record = [](uint32_t agent, uint32_t attribute) -> const ChCliAttribRecord* {
        return agent == 1 || agent == 2 ? FindRecord(attribute) : nullptr;
    };
    calls.enumerate = [](uint32_t agent, unsigned* iterator) -> const ChCliAttribRecord* {
        if ((agent != 1 && agent != 2) || *iterator >= s_records.size()) return nullptr;
        return &s_records[(*iterator)++];
    };
    calls.points = [](uint32_t) { return s_points; };
    calls.total = [](uint32_t) { return (int32_t)s_stats[3]; };
    // A clicked button may reach these two, but they leave points and records as they were; those
    // change through the operations alone.
    calls.increase = [](uint32_t, uint32_t) {};
    calls.decrease = [](uint32_t, uint32_t) {};
    calls.stat = [](uint32_t stat) { return stat < 15 ? s_stats[stat] : 0u; };
    calls.mapKind = [] { return s_map; };
    calls.pvpMode = [] { return s_pvp; };
    calls.missionFlags = [] { return s_flags; };
    calls.nameText = [](uint32_t attribute) { return 1000 + attribute; };
    calls.descText = [](uint32_t attribute) { return 2000 + attribute; };
    calls.experienceRange = [](uint32_t, uint32_t* start, uint32_t* end) { *start = s_range[0], *end = s_range[1]; };
    calls.factionLimit = [](uint32_t faction) { return s_stats[faction % 15]; };
    calls.missionWorld = [] { return s_world; };
    // The iterator is the lowest id not yet visited. With titles 3 and 7 it goes from 0 to 4
    // (returning 3), then to 8 (returning 7), and the next call returns 0xFFFFFFFF as the end.
    calls.enumTitles = [](unsigned* iterator) -> uint32_t {
        auto it = s_titles.lower_bound(*iterator);
        if (it == s_titles.end()) return 0xFFFFFFFF;
        *iterator = it->first + 1;
        return it->first;
    };
    calls.title = [](uint32_t title, AttribTitleData* out) {
        auto it = s_titles.find(title);
        if (it == s_titles.end()) return false;
        *out = it->second;
        return true;
    };
    // Tiers with bit 7 set have no record. Otherwise the answer derives from the number: tier 10
    // gives flags 0 and rank 3.
    calls.tier = [](uint32_t tier, uint32_t* flags, uint32_t* rank) {
        if (tier & 0x80) return false;
        *flags = tier & 1, *rank = tier % 7;
        return true;
    };
    calls.tierName = [](uint32_t tier, bool) -> const wchar* { return tier & 2 ? nullptr : TextGet(3000 + (tier & 0xFF)); };
    calls.playerTitleTier = [] { return s_stats[7]; };
    calls.playerFlags = [] { return s_stats[8]; };
    calls.titleDisplay = [](uint32_t) {};
    calls.titleHide = [] {};
    calls.controlledAgent = [] { return 1u; };
    calls.agentName = [](uint32_t agent) -> const wchar* { return agent & 1 ? TextGet(4000) : nullptr; };
    calls.professions = [](uint32_t, uint32_t* primary, uint32_t* secondary) { *primary = s_primary, *secondary = s_secondary; };
    calls.professionName = [](uint32_t profession) { return 4100 + (profession & 0xF); };
    calls.secondaryBits = [](uint32_t) { return s_stats[5]; };
    // The result and the found flag vary independently: agent 1 returns true but is not found,
    // agent 2 is found but returns false, agent 3 has both and agent 0 neither.
    calls.hero = [](uint32_t agent, bool* found, uint32_t* flags) {
        *found = (agent & 2) != 0, *flags = s_stats[6];
        return (agent & 1) != 0;
    };
    calls.mobileHud = [] { return false; };
    return calls;
}

// A row's child code is its attribute id, the same key case 7 looks rows up by. A failed set
// insertion means a second row for that attribute; a list without a rows frame passes.
void CheckList() {
    const uint32_t rows = AttribListGetRows(s_list);
    std::set<uint32_t> codes;
    for (uint32_t child = rows ? FrameGetRelated(rows, FRAME_REL_CHILD_FIRST, 0) : 0; child;
         child = FrameGetRelated(rows, FRAME_REL_CHILD_NEXT, child)) {
        const uint32_t code = FrameGetChildCode(child);
        Check(code < 51);
        Check(codes.insert(code).second);
    }
}

} // namespace

int AttribFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    const AttribCalls calls = FuzzCalls();
    // Installed before FuzzFrameStart because the frames may query the fake as soon as they are
    // created. The table is a local, so it is uninstalled before this function returns.
    AttribSetCallsForTest(&calls);
    s_records.clear();
    s_titles.clear();
    s_points = 0;
    for (uint32_t& stat : s_stats) stat = 0;

    // The art of the badges and bars comes from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("AttribFuzz");
    (void)s_archive;
    FuzzFrameStart(StartHandler);
    Check(s_list != 0);
    while (in.More()) {
        switch (in.Byte() % 10) {
        case 0: { // the module's records change
            // Up to 59 records, more than the 51 attributes, so repeated ids are certain to be
            // possible. No message follows: the list meets the new records only when a later
            // operation makes it look.
            s_records.resize(in.Byte() % 60);
            for (ChCliAttribRecord& record : s_records)
                record = {(int32_t)FuzzValue(&in), (int32_t)FuzzValue(&in), (int32_t)FuzzValue(&in),
                          (int32_t)FuzzValue(&in), (int32_t)FuzzValue(&in)};
            break;
        }
        case 1:
            FrameSendMsg(s_list, ATTRIB_LIST_MSG_SET_AGENT, in.Byte() % 4, nullptr);
            break;
        case 2: {
            // The message's record is drawn separately from s_records, so the two may disagree.
            // Braces evaluate left to right, which fixes the input byte each field gets.
            const CharUiAttribRecord record = {in.Byte() % 4u,
                                               {(int32_t)FuzzValue(&in), (int32_t)FuzzValue(&in), (int32_t)FuzzValue(&in),
                                                (int32_t)FuzzValue(&in), (int32_t)FuzzValue(&in)}};
            FrameBroadcastMsg(ATTRIB_UI_MSG_RECORD, in.Byte() & 1 ? (uintptr_t)&record : 0, nullptr);
            break;
        }
        case 3: {
            const uint32_t words[3] = {in.Byte() % 4u, FuzzValue(&in), FuzzValue(&in)};
            static const unsigned ids[] = {ATTRIB_UI_MSG_REMOVED, ATTRIB_UI_MSG_POINTS, ATTRIB_UI_MSG_REBUILD,
                                           ATTRIB_UI_MSG_TITLE_SHOWN, ATTRIB_UI_MSG_PROFESSIONS};
            FrameBroadcastMsg(in.Pick(ids), in.Byte() & 1 ? (uintptr_t)words : 0, nullptr);
            break;
        }
        case 4: { // a statistic or the experience range changes
            // Value 15 is one past s_stats: nothing is stored, yet the message still names it, so
            // the displays meet an unknown statistic.
            const uint32_t stat = in.Byte() % 16;
            if (stat < 15) s_stats[stat] = FuzzValue(&in);
            s_range[0] = FuzzValue(&in), s_range[1] = FuzzValue(&in);
            const uint32_t word = stat;
            FrameBroadcastMsg(ATTRIB_UI_MSG_STAT, in.Byte() & 1 ? (uintptr_t)&word : 0, nullptr);
            break;
        }
        case 5: { // the map, points and professions
            // These change silently too, so the panels can be showing old values when the next
            // message arrives.
            s_points = (int32_t)FuzzValue(&in), s_map = in.Byte() % 3, s_pvp = in.Byte() & 1;
            s_flags = FuzzValue(&in), s_world = in.Byte() % 6;
            s_primary = FuzzValue(&in), s_secondary = FuzzValue(&in);
            break;
        }
        case 6: { // a title record changes
            const uint32_t id = in.Byte() % 60;
            AttribTitleData title = {};
            title.flags = FuzzValue(&in), title.points = FuzzValue(&in), title.tier = in.Byte();
            title.tierThreshold = FuzzValue(&in), title.badges = FuzzValue(&in), title.nextTier = in.Byte();
            title.nextThreshold = (int32_t)FuzzValue(&in), title.lowestShownTier = in.Byte();
            // Bits 0 and 1 pick the caption and bits 3 and 4 the tooltip, unless bit 2 or bit 5
            // selects the well-formed one. For example, 0x0A gives s_openText as caption and
            // s_badText as tooltip.
            const uint8_t texts = in.Byte();
            const wchar* const choices[] = {nullptr, s_badText, s_openText, nullptr};
            // Well-formed templates are kept as copies: the titles outlive the text layer's scratch strings.
            static std::u16string s_caption, s_tooltip;
            s_caption = TextGet(5000), s_tooltip = TextGet(5001);
            title.caption = texts & 4 ? s_caption.c_str() : choices[texts & 3];
            title.tooltip = texts & 32 ? s_tooltip.c_str() : choices[(texts >> 3) & 3];
            // Stored before the broadcast, so a panel that asks for the title while handling the
            // message gets the new record.
            s_titles[id] = title;
            FrameBroadcastMsg(ATTRIB_UI_MSG_TITLE, (uintptr_t)&id, nullptr);
            break;
        }
        case 7: { // a tooltip rendered and a button clicked
            TArray<wchar> text;
            // Kept below 51, unlike the ids in the records, so the tooltip is asked just for
            // attributes inside the table.
            const uint32_t attribute = in.Byte() % 51;
            GmTipCharAttribRender(&text, in.Byte() % 4, attribute, (in.Byte() & 7) << 12);
            const uint32_t rows = AttribListGetRows(s_list);
            // Each lookup may answer 0, as when the attribute has no row, and the click is then
            // skipped.
            const uint32_t row = rows ? CtlFrameListGetItemFrameId(rows, attribute) : 0;
            const uint32_t buttons = row ? FrameGetChild(row, in.Byte() & 1) : 0;
            if (const uint32_t button = buttons ? FrameGetChild(buttons, 0) : 0) CtlBtnClick(button);
            break;
        }
        case 8:
            // Here the parameter is the value itself, not a pointer as in the other broadcasts.
            FrameBroadcastMsg(ATTRIB_UI_MSG_DECK_BUILDER_AGENT, FuzzValue(&in), nullptr);
            break;
        default: FuzzFramePass(in.Byte() * 50u); break;
        }
        // Checked after each operation, so a failure belongs to the last one run.
        CheckList();
    }
    // Frames go first, while the frame system, the fake calls and the records they may still use
    // are in place.
    for (uint32_t* frame : {&s_list, &s_stats9, &s_stats0, &s_statsPanel, &s_factions, &s_titlesPage, &s_window}) {
        FrameDestroy(*frame);
        *frame = 0;
    }
    FuzzFrameQuit();
    FuzzFrameClose();
    AttribSetCallsForTest(nullptr);
    s_records.clear();
    s_titles.clear();
    return 0;
}
