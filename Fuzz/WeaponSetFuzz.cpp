// WeaponSetFuzz.cpp: the weapon bar and the active-set display over a scripted item world whose sets, items
// and shown sets are fuzzed, under random weapon-set broadcasts (set numbers of any value, as the server's
// records carry them), resets, item and icon changes, shown-set preference changes, the set keys and the next
// and previous keys, slot clicks, weapons dropped on slots and time steps. Nothing may assert; the bar's
// active set stays below 4 and its pending set is none or below 4.
//
// Input: a few bytes of world, then a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmTradeCart.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/GmWeaponBar.h"
#include "Vq/Ui/Game/GmWeaponBarLocal.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

const uint8_t* s_wsInput = nullptr;
size_t s_wsInputSize = 0;
uint32_t s_wsBar = 0, s_wsDisplay = 0;

struct WsWorld {
    uint32_t active = 0;
    uint32_t sets[GM_WEAPON_BAR_SETS][2] = {};
    uint32_t shown = 0xF;
    uint32_t masks[8] = {};
    uint32_t bundle = 0;
    bool held = false;
};
WsWorld s_ws;

#define WsCheck(ok) ((ok) ? (void)0 : FuzzCheckFailed("WeaponSetFuzz", #ok, __LINE__, s_wsInput, s_wsInputSize))

GmWeaponBarCalls WsCalls() {
    GmWeaponBarCalls calls = {};
    calls.activeSet = [] { return s_ws.active; };
    calls.weaponSet = [](uint32_t set, uint32_t pair[2]) {
        pair[0] = s_ws.sets[set][0];
        pair[1] = s_ws.sets[set][1];
    };
    calls.itemEquippable = [](uint32_t item) { return item >= 1 && item <= 8; };
    calls.itemEquipMask = [](uint32_t item) { return item >= 1 && item <= 8 ? s_ws.masks[item - 1] : 0u; };
    calls.prefFlag = [](uint32_t pref) {
        return pref >= GM_WEAPON_BAR_PREF_FIRST && pref < GM_WEAPON_BAR_PREF_FIRST + GM_WEAPON_BAR_SETS &&
               (s_ws.shown >> (pref - GM_WEAPON_BAR_PREF_FIRST) & 1);
    };
    calls.switchSet = [](uint32_t) {};
    calls.callSet = [](uint32_t, uint32_t, uint32_t) {};
    calls.controlledAgent = [] { return 1u; };
    calls.agentBundle = [](uint32_t) { return s_ws.bundle; };
    calls.dropBundle = [] {};
    calls.keyAction148Held = [] { return s_ws.held; };
    calls.gamepad = [] { return false; };
    calls.itemTexture = [](uint32_t item) -> HGrTexture {
        if (!item || item > 8) return nullptr;
        const uint32_t white = 0xFFFFFFFF;
        return GrTextureCreateColor(&white);
    };
    return calls;
}

void WsStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_wsBar = FrameCreate(0, 0, 126, GmWeaponBarProc, 0, nullptr);
    FrameSetRect(s_wsBar, {10, 10}, {400, 100});
    s_wsDisplay = FrameCreate(0, 0, 95, GmWeaponSetDisplayProc, 0, nullptr);
    FrameSetRect(s_wsDisplay, {500, 10}, {80, 80});
}

uint32_t WsSetValue(FuzzReader* in) {
    static const uint32_t values[] = {0, 1, 2, 3, 4, 5, 0xFF, 0xFFFF, 0xFFFFFFFF};
    return in->Pick(values);
}

} // namespace

int WeaponSetFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_wsInput = data;
    s_wsInputSize = size;
    FuzzReader in = {data, size, 0};
    s_ws = {};
    s_ws.active = in.Byte() % GM_WEAPON_BAR_SETS;
    s_ws.shown = in.Byte() & 0xF;
    for (auto& set : s_ws.sets)
        for (uint32_t& item : set) item = in.Byte() % 10;
    for (uint32_t& mask : s_ws.masks) mask = in.Byte();
    const GmWeaponBarCalls calls = WsCalls();
    GmWeaponBarSetCallsForTest(&calls);
    // The slots' art is read from an archive.
    static const HArchive s_archive = FuzzArchiveOpen("WeaponSetFuzz");
    (void)s_archive;
    FuzzFrameStart(WsStart);
    WsCheck(s_wsBar != 0 && s_wsDisplay != 0);
    while (in.More()) {
        uint32_t record[2] = {in.Byte() % 3u, WsSetValue(&in)};
        switch (in.Byte() % 10) {
        case 0: FrameBroadcastMsg(UI_MSG_WEAPON_SET_CHANGED, (uintptr_t)record, nullptr); break;
        case 1: FrameBroadcastMsg(UI_MSG_WEAPON_SET_RESET, (uintptr_t)record, nullptr); break;
        case 2: FrameBroadcastMsg(UI_MSG_WEAPON_SET_ITEMS_CHANGED, (uintptr_t)record, nullptr); break;
        case 3: {
            const uint32_t icon[2] = {in.Byte() % 10u, 0};
            FrameBroadcastMsg(UI_MSG_ITEM_ICON_CHANGED, (uintptr_t)icon, nullptr);
            break;
        }
        case 4: { // a shown set changes
            const uint32_t pref = 11 + in.Byte() % 8;
            const uint32_t bit = pref - GM_WEAPON_BAR_PREF_FIRST;
            const uint32_t value = in.Byte() & 1;
            if (bit < GM_WEAPON_BAR_SETS) s_ws.shown = (s_ws.shown & ~(1u << bit)) | value << bit;
            const PrefMsg change = {pref, value};
            FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&change, nullptr);
            break;
        }
        case 5: { // the keys as the game view sends them: a set key, or next and previous with any value
            const bool cycle = in.Byte() & 1;
            const uint32_t value = cycle ? in.Word() : in.Byte() % GM_WEAPON_BAR_SETS;
            FrameSendMsg(s_wsBar, cycle ? WEAPON_BAR_MSG_CYCLE : WEAPON_BAR_MSG_SELECT, (uintptr_t)&value, nullptr);
            break;
        }
        case 6: { // a slot clicked, or any notification from a child of any code
            const uint32_t set = in.Byte() % GM_WEAPON_BAR_SETS;
            if (const uint32_t slot = FrameGetChild(s_wsBar, GmWeaponBarSlotCode(set)))
                FrameNotify(slot, 7 + in.Byte() % 2, in.Word(), 0);
            break;
        }
        case 7: { // a drag of any kind with any item onto a slot
            const uint32_t set = in.Byte() % GM_WEAPON_BAR_SETS;
            const uint32_t slot = FrameGetChild(s_wsBar, GmWeaponBarSlotCode(set));
            if (!slot) break;
            const GmDragSource source = {GM_DRAG_SOURCE_ITEM, in.Byte() % 10u, 0};
            int32_t accept = 0;
            FrameMsgDrag drag = {0, 0, in.Byte() & 1 ? MOUSE_OP_DRAG_ITEM : in.Byte(),
                                 in.Byte() & 7 ? &source : nullptr, 0, &accept, 0, 0};
            FrameMsgSend(FrameFromId(slot), in.Byte() & 1 ? FRAME_MSG_DROP : FRAME_MSG_DRAG_QUERY, (uintptr_t)&drag,
                         nullptr);
            break;
        }
        case 8: // the item module changes under the bar
            s_ws.active = in.Byte() % GM_WEAPON_BAR_SETS;
            s_ws.sets[in.Byte() % GM_WEAPON_BAR_SETS][in.Byte() & 1] = in.Byte() % 10;
            s_ws.bundle = in.Byte() & 1;
            s_ws.held = in.Byte() & 1;
            break;
        default: FuzzFramePass(in.Byte() * 4u); break;
        }
        int32_t state[2] = {-9, -9};
        FrameSendMsg(s_wsBar, GM_WEAPON_BAR_MSG_GET_STATE, 0, state);
        WsCheck(state[0] >= 0 && state[0] < (int32_t)GM_WEAPON_BAR_SETS);
        WsCheck(state[1] >= -1 && state[1] < (int32_t)GM_WEAPON_BAR_SETS);
    }
    FrameDestroy(s_wsBar);
    FrameDestroy(s_wsDisplay);
    s_wsBar = s_wsDisplay = 0;
    WsCheck(GmWeaponSlotArtUses() == 0);
    FuzzFrameQuit();
    FuzzFrameClose();
    GmWeaponBarSetCallsForTest(nullptr);
    return 0;
}
