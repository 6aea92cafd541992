// GmWindowPrefFuzz.cpp: stored window preferences of any content (flags, offsets, NaN, infinities) through the
// floating dialogs' placement, the HUD customisation and the start-menu buttons, and agent-family child codes
// from any agent id. Nothing may assert; every placed frame keeps a finite position and geometry; a start-menu
// button stands again where its stored drop put it; a customisable window shows
// exactly when its defaults or its preference's visible bit say so; a family code is made exactly for ids
// below the family span and lands inside the family.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmHudLocal.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"

#include <cmath>
#include <cstring>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("GmWindowPrefFuzz", #ok, __LINE__, s_input, s_inputSize))

// The records the store answers: one per preference, read from the input.
PrWindow s_records[GM_WINDOW_PREF_NONE];
uint32_t s_observer = 0;
uint32_t s_view = 0;

float FuzzFloat(FuzzReader* in) {
    // Mostly the values that matter (edges, NaN, infinities, huge), else any bit pattern.
    static const float special[] = {0.0f, -0.0f, 1.0f, 100.0f, -100.0f, 65536.0f, 65537.0f, 1e30f, -1e30f,
                                    INFINITY, -INFINITY, NAN};
    const uint8_t pick = in->Byte();
    if (pick < 128) return special[pick % (sizeof(special) / sizeof(special[0]))];
    const uint32_t bits = in->Word();
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

bool FiniteFrame(uint32_t frame) {
    FramePosition position;
    FrameGetPosition(frame, &position);
    MathVec2 at, size;
    FrameGetGeometry(frame, &at, &size, nullptr, nullptr);
    for (float v : {position.left, position.bottom, position.right, position.top, at.x, at.y, size.x, size.y})
        if (!std::isfinite(v)) return false;
    return true;
}

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_view = FrameCreate(0, 0, 6, nullptr, 0, nullptr);
    FrameSetRect(s_view, {0, 0}, {1024, 768});
}

} // namespace

int GmWindowPrefFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    // Why: a start-menu button's class loads its image list from the content archive when first made.
    static const HArchive s_archive = FuzzArchiveOpen("GmWindowPrefFuzz");
    (void)s_archive;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    for (PrWindow& record : s_records) record = {};
    s_observer = in.Byte() & 1;

    GmCalls calls = GmDefaultCalls();
    calls.isObserver = [] { return s_observer; };
    GmSetCallsForTest(&calls);
    GmHudCalls hud = GmHudDefaultCalls();
    hud.windowGet = [](uint32_t pref, PrWindow* record) { *record = s_records[pref % GM_WINDOW_PREF_NONE]; };
    hud.windowSet = [](uint32_t, const PrWindow*) {};
    hud.windowSetVisible = [](uint32_t, uint32_t) {};
    GmHudSetCallsForTest(&hud);
    GmStartMenuCalls menu = GmStartMenuDefaultCalls();
    menu.prefGetWindow = hud.windowGet;
    menu.prefSetWindow = [](uint32_t pref, const PrWindow* record) { s_records[pref % GM_WINDOW_PREF_NONE] = *record; };
    GmStartMenuSetCallsForTest(&menu);

    FuzzFrameStart(StartHandler);
    Check(s_view != 0);
    GmViewHudReset(s_view);
    GmViewHudCustomizeInfo info;
    GmViewHudGetCustomizeInfo(s_view, &info);
    for (unsigned i = 0; i < info.codeCount; ++i) FrameCreate(s_view, 0, info.codes[i], nullptr, 0, nullptr);

    while (in.More()) {
        const uint8_t op = in.Byte();
        switch (op % 5) {
        case 0: {
            // A stored record changes.
            PrWindow& record = s_records[in.Byte() % GM_WINDOW_PREF_NONE];
            record.flags = in.Word();
            record.a = FuzzFloat(&in);
            record.b = FuzzFloat(&in);
            record.c = FuzzFloat(&in);
            record.d = FuzzFloat(&in);
            break;
        }
        case 1: {
            // A dialog placed from its row's preference.
            const GmDialogRow& row = GmDialogGetRow(in.Byte() % GM_DIALOGS);
            if (row.windowPref == GM_WINDOW_PREF_NONE) break;
            const uint32_t frame = FrameCreate(s_view, row.frameStyle, 200, nullptr, 0, nullptr);
            GmViewDialogApplyWindowPref(frame, (row.classFlags & 0x8) != 0, (row.classFlags & 0x10) != 0,
                                        row.windowPref);
            FuzzFramePass(16);
            Check(FiniteFrame(frame));
            FrameDestroy(frame);
            break;
        }
        case 2: {
            // A customisable HUD window placed and shown by its preference.
            const unsigned index = in.Byte() % info.codeCount;
            GmViewHudApplyWindowPref(s_view, index);
            FuzzFramePass(16);
            const uint32_t child = FrameGetChild(s_view, info.codes[index]);
            Check(FiniteFrame(child));
            const bool shown = (info.defaults[index] & 0x5) || (s_records[info.windowPrefs[index]].flags & 1);
            Check(((GmViewGetShowMask(info.codes[index]) >> GM_SHOW_TYPE_CUSTOMIZE) & 1) == (shown ? 0u : 1u));
            Check((FrameIsShown(child) != 0) == (GmViewGetShowMask(info.codes[index]) == 0));
            break;
        }
        case 4: {
            // A start-menu button restored from its preference, then dropped at a fuzzed point: both stand
            // at a finite place, and what the drop stores restores to the same place.
            const unsigned item = in.Byte() % START_MENU_ITEMS;
            const uint32_t code = GM_START_MENU_ICON_CHILD + item;
            GmStartMenuIconRestore(item, s_view, code);
            FuzzFramePass(16);
            Check(FiniteFrame(FrameGetChild(s_view, code)));
            // Removed, then dropped: a refused drop leaves no button and the removal's record.
            GmStartMenuIconRemove(item, s_view, code);
            const MathVec2 point = {FuzzFloat(&in), FuzzFloat(&in)};
            GmStartMenuIconPlace(item, s_view, code, point);
            FuzzFramePass(16);
            PrWindow stored;
            menu.prefGetWindow(GmStartMenuItemGetWindowPref(item), &stored);
            for (float v : {stored.a, stored.b, stored.c, stored.d}) Check(std::isfinite(v));
            const uint32_t button = FrameGetChild(s_view, code);
            Check((button != 0) == !(stored.flags & 2));
            if (!button) break;
            Check(FiniteFrame(button));
            FramePosition placed, restored;
            FrameGetPosition(button, &placed);
            GmStartMenuIconRestore(item, s_view, code);
            FrameGetPosition(FrameGetChild(s_view, code), &restored);
            Check(memcmp(&placed, &restored, sizeof(placed)) == 0);
            break;
        }
        default: {
            static const uint32_t families[] = {GM_HUD_AGENT_TEXT, GM_HUD_AGENT_BUBBLE, GM_HUD_AGENT_MARKER,
                                                GM_HUD_AGENT_PARTY_TAG};
            const uint32_t base = families[in.Byte() % 4];
            const uint32_t agent = in.Word();
            uint32_t code = 0;
            const bool ok = GmViewAgentChildCode(base, agent, &code);
            Check(ok == (agent < 0x1000000));
            Check(!ok || (code >= base && code < base + 0x1000000));
            break;
        }
        }
    }

    FuzzFrameQuit();
    FuzzFrameClose();
    s_view = 0;
    GmStartMenuSetCallsForTest(nullptr);
    GmHudSetCallsForTest(nullptr);
    GmSetCallsForTest(nullptr);
    return 0;
}
