// CharCreateFuzz.cpp: the character-creation screen fed fuzzed server answers over the recording back end:
// created-character records (ids, names of any length or none, summary counts of any value over a 64-byte
// buffer), refusals with any code, profession changes, item updates with any item id whose equipment slot is
// any value, play records of any length, and fuzzed passes between them. Nothing may assert, no summary byte
// past 64 is read (the buffer is exactly 64 bytes under AddressSanitizer), and the context reports CanCreate
// only while nothing is pending.
//
// Input: a stream of records, each an operation byte, then its words and bytes, then a pass length byte.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input makes the character-
// creation screen with all its panels anew in a fresh frame context.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzPrefs.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Ui/Char/UiChCreate.h"
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/UiMsg/UiMsg.h"

#include <memory>
#include <string>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("CharCreateFuzz", #ok, __LINE__, s_input, s_inputSize))

uint32_t s_screen = 0;
uint8_t s_equipSlotOf[256];

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const CrCreateParam param = {0, 0};
    s_screen = FrameCreate(0, 0, 3, CharCreateProc, (uintptr_t)&param, nullptr);
}

void Quiet() {}

} // namespace

int CharCreateFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};

    CrCalls calls = CrDefaultCalls();
    calls.appearanceCount = [](unsigned property, unsigned k, unsigned, unsigned) -> unsigned {
        return property == 0 ? 3 + k : property == 2 ? 4 : property == 1 || property == 7 ? 5 : 0;
    };
    calls.hairStyleValue = [](unsigned i, unsigned k, unsigned, unsigned) { return i + k; };
    calls.hairColorValue = [](unsigned i, unsigned k, unsigned) { return i + k; };
    calls.skinColorValue = [](unsigned i, unsigned k, unsigned) { return i + k; };
    calls.colorListCount = [](unsigned, unsigned, unsigned, unsigned) -> unsigned { return 5; };
    calls.colorFlags = [](unsigned, unsigned position) -> uint32_t { return position & 1; };
    calls.professionChapter = [](unsigned p) -> unsigned { return p >= 9 ? 3 : p >= 7 ? 2 : 0; };
    calls.sendPreview = [](uint32_t, uint32_t) {};
    calls.sendEquipColor = [](uint32_t slot, uint32_t colour) { Check(slot < 9 && colour < CR_COLORS); };
    // Item ids name equipment slots of any value: the fuzzer's table, 9 and above meaning none.
    calls.itemEquipSlot = [](uint32_t item) -> uint32_t {
        const uint32_t slot = s_equipSlotOf[item & 0xFF];
        return slot < 9 ? slot : CR_NO_EQUIP_SLOT;
    };
    calls.equippedItem = [](uint32_t) -> uint32_t { return 0; };
    calls.forgetItemIcon = [](uint32_t) {};
    calls.setPrefFlag = [](uint32_t, uint32_t) {};
    calls.setFeminine = [](unsigned) {};
    calls.setMusic = [](int32_t, int32_t) {};
    calls.featureEnabled = [](unsigned) -> uint32_t { return 1; };
    CrSetCallsForTest(&calls);
    CharCreateCalls screenCalls = {};
    screenCalls.iconInit = Quiet;
    screenCalls.iconShutdown = Quiet;
    screenCalls.flushCache = Quiet;
    screenCalls.playSound = [](uint32_t) {};
    screenCalls.selectCharacter = [](const wchar* name) { Check(name != nullptr); };
    screenCalls.isSteamDeck = [] { return false; };
    screenCalls.playerAgent = []() -> uint32_t { return 5; };
    CharCreateSetCallsForTest(&screenCalls);
    static const UiChCreateCalls s_create = {[](uint32_t) {},
                                             [](const wchar* name, const uint8_t*, uint32_t) { return name != nullptr; }};
    UiChCreateSetCallsForTest(&s_create);
    for (unsigned i = 0; i < 256; ++i) s_equipSlotOf[i] = (uint8_t)(i % 12);

    // The panes' card art comes from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("CharCreateFuzz");
    (void)s_archive;
    // The created character's name is kept in the preferences, which run once per process.
    static const bool s_prefs = (PrefSetSeams(FuzzPrefSeams("CharCreateFuzz")), PrInitialize(), true);
    (void)s_prefs;

    FuzzFrameStart(StartHandler);
    Check(s_screen != 0);
    std::unique_ptr<uint8_t[]> summary(new uint8_t[NET_CHARACTER_SUMMARY_MAX]);
    for (unsigned count = 0; in.More() && count < 64; ++count) {
        const uint8_t op = in.Byte();
        switch (op % 8) {
        case 0: { // a created character
            std::u16string name;
            for (unsigned n = in.Byte() % 40; n > 0 && in.More(); --n) name.push_back((char16_t)(in.Unit() | 0x20));
            const uint32_t words[4] = {in.Word(), in.Word(), in.Word(), in.Word()};
            const uint32_t value = in.Word();
            const uint8_t countByte = in.Byte();
            const uint32_t bytes = countByte < 128 ? countByte : in.Word();
            for (unsigned i = 0; i < NET_CHARACTER_SUMMARY_MAX; ++i) summary[i] = in.Byte();
            // Why the buffer holds 64 bytes whatever the count says: a read past it is what the fuzzer finds.
            const MissionUiCharCreate created = {{words[0], words[1], words[2], words[3]},
                                                 op & 8 ? nullptr : name.c_str(), value, bytes,
                                                 op & 16 ? nullptr : summary.get()};
            FrameBroadcastMsg(UI_MSG_CHAR_CREATE_DATA, (uintptr_t)&created, nullptr);
            break;
        }
        case 1: { // a refusal
            const uint32_t code = in.Word();
            FrameBroadcastMsg(UI_MSG_MISSION_097, op & 8 ? 0 : (uintptr_t)&code, nullptr);
            break;
        }
        case 2: { // a profession change of some agent
            const CharUiProfession change = {in.Byte() % 8u, in.Byte() % 16u, 0};
            FrameBroadcastMsg(UI_MSG_CHAR_04E, (uintptr_t)&change, nullptr);
            break;
        }
        case 3: { // an item update
            static const unsigned ids[] = {UI_MSG_ITEM_0F7, UI_MSG_ITEM_0F8, UI_MSG_ITEM_0F9, UI_MSG_ITEM_0FB};
            const uint32_t item = in.Word();
            FrameBroadcastMsg(ids[(op >> 3) & 3], op & 32 ? 0 : (uintptr_t)&item, nullptr);
            break;
        }
        case 4: { // a play record
            uint8_t record[16] = {};
            const unsigned bytes = in.Byte() % 17;
            for (unsigned i = 0; i < bytes; ++i) record[i] = in.Byte();
            const FrameMsgPosted posted = {35, 0, bytes, bytes ? record : nullptr};
            FrameMsgBroadcast(FRAME_MSG_POSTED, (uintptr_t)&posted, nullptr); // a toolkit broadcast
            break;
        }
        case 5: { // the player's choices
            CrContext* context = (CrContext*)UiChCreateGetContext();
            if (!context) break;
            const uint32_t a = in.Byte(), b = in.Byte();
            switch (a % 6) {
            case 0: context->RequestProfession(b % 12); break;
            case 1: context->SetSlotColour(b % 10, in.Byte() % 16); break;
            case 2: context->SetChapter(b % 6); break;
            case 3: context->SetNameValid(b & 1); break;
            case 4: context->SetState(b % 7); break;
            default: context->SetProperty(b % 9, in.Byte() % 20); break;
            }
            break;
        }
        case 6: { // a pane's notification
            const uint32_t code = in.Byte() % 20u, notifyId = FRAME_NOTIFY_EX + in.Byte() % 6u;
            if (const uint32_t child = FrameGetChild(s_screen, code)) FrameNotify(child, notifyId, 0, 0);
            break;
        }
        default: break;
        }
        FuzzFramePass(in.Byte() * 8u);
        if (!FrameIsValid(s_screen)) break;
        if (const CrContext* context = (const CrContext*)UiChCreateGetContext())
            Check(!context->CanCreate() || (!context->IsRequestPending() && !context->GetPendingSlots() &&
                                            context->GetPendingProfession() == CR_PROFESSION_NONE));
    }
    FrameDestroy(s_screen);
    s_screen = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    UiChCreateSetCallsForTest(nullptr);
    CharCreateSetCallsForTest(nullptr);
    CrSetCallsForTest(nullptr);
    return 0;
}
