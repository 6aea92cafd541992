// StylistFuzz.cpp: the stylist window over fuzzed appearance words: any current word and profession, any list
// lengths (empty lists too), random draws, sex swaps, list choices and heights of any value, and the
// confirmed word. Nothing may assert; every choice stays within its list (height within 0..15); the word sent
// keeps the current word's profession and chapter fields.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input opens the window
// anew in a fresh frame context, and the window builds a composite character model for every style icon it
// shows; that is most of an input's time.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/DlgMsg.h"
#include "Vq/Char/CharData.h"
#include "Vq/Ui/Game/GmHairStyle.h"

#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("StylistFuzz", #ok, __LINE__, s_input, s_inputSize))

uint32_t s_window = 0;
uint32_t s_word = 0, s_profession = 3;
unsigned s_counts[4] = {4, 6, 3, 5}; // hair styles, hair colours, faces per chapter, skins
std::vector<uint32_t> s_draws, s_sent;

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
}

uint32_t FuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 2, 3, 4, 5, 7, 8, 14, 15, 16, 31, 32, 63, 64, 255, 0x7FFFFFFF, 0xFFFFFFFF};
    return in->Pick(special);
}

void Open() {
    if (s_window && FrameIsValid(s_window)) FrameDestroy(s_window);
    s_window = FrameCreate(0, 0, 0, GmHairStyleProc, 0, nullptr);
    FrameSetRect(s_window, {0, 0}, {600, 500});
}

uint32_t Child(uint32_t code) {
    return s_window && FrameIsValid(s_window) ? FrameGetChild(s_window, code) : 0;
}

void CheckState() {
    if (!s_window || !FrameIsValid(s_window)) return;
    GmHairStyleState s = {};
    FrameSendMsg(s_window, GM_HAIR_MSG_GET_STATE, 0, &s);
    const uint32_t chosen[4] = {s.chosen.hairStyle, s.chosen.hairColor, s.chosen.face, s.chosen.skinColor};
    const uint32_t highest[4] = {s.highest.hairStyle, s.highest.hairColor, s.highest.face, s.highest.skinColor};
    for (unsigned i = 0; i < 4; ++i)
        if (highest[i] != 0xFFFFFFFF) Check(chosen[i] <= highest[i]);
    Check(s.chosen.height <= 15);
}

} // namespace

int StylistFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    GmHairStyleCalls calls = GmHairStyleDefaultCalls();
    calls.current = [](uint32_t* word, uint32_t* profession) {
        *word = s_word;
        *profession = s_profession;
        return true;
    };
    calls.appearanceCount = [](unsigned appearance, unsigned chapter, unsigned, unsigned sex) -> unsigned {
        const unsigned base = appearance == 0 ? s_counts[2] : appearance == 1 ? s_counts[1]
                            : appearance == 2 ? s_counts[0] : appearance == 7 ? s_counts[3] : 0;
        return base ? base + chapter + sex : 0;
    };
    calls.hairStyleCount = [](unsigned, unsigned sex) { return s_counts[0] ? s_counts[0] + sex : 0; };
    calls.hairColorCount = [](unsigned) { return s_counts[1]; };
    calls.skinColorCount = [](unsigned) { return s_counts[3]; };
    calls.equipped = [](uint32_t slot) { return 500 + slot; };
    calls.displayFlags = [] { return s_word; };
    calls.typeEquipSlot = [](uint32_t type) { return type % 10; };
    calls.sendStyle = [](uint32_t word) { s_sent.push_back(word); };
    calls.playSound = [](uint32_t) {};
    calls.random = []() -> uint32_t {
        if (s_draws.empty()) return 0;
        const uint32_t r = s_draws.back();
        s_draws.pop_back();
        return r;
    };
    GmHairStyleSetCallsForTest(&calls);
    s_sent.clear();
    s_draws.clear();
    s_window = 0;

    // The controls' art comes from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("StylistFuzz");
    (void)s_archive;
    FuzzFrameStart(StartHandler);
    while (in.More()) {
        switch (in.Byte() % 8) {
        case 0:
            s_word = in.Word();
            s_profession = in.Byte() % 12;
            for (unsigned& count : s_counts) count = in.Byte() % 70;
            Open();
            break;
        case 1:
            for (unsigned i = 0; i < 4; ++i) s_draws.push_back(FuzzValue(&in));
            if (const uint32_t button = Child(GM_HAIR_CHILD_RANDOM)) CtlBtnClick(button);
            break;
        case 2:
            if (const uint32_t box = Child(GM_HAIR_CHILD_GENDER)) CtlBtnClick(box);
            break;
        case 3: {
            const uint32_t list = Child(GM_HAIR_CHILD_STYLE_LIST + in.Byte() % 4);
            const uint32_t index = FuzzValue(&in);
            if (list) FrameNotify(list, GM_HAIR_LIST_NOTIFY_CHOSEN, index, 0);
            break;
        }
        case 4: {
            const uint32_t slider = Child(GM_HAIR_CHILD_SLIDER);
            const uint32_t value = FuzzValue(&in);
            if (slider) FrameNotify(slider, CTL_SLIDER_NOTIFY_CHANGED, value, 0);
            break;
        }
        case 5: {
            if (const uint32_t apply = Child(GM_HAIR_CHILD_APPLY)) CtlBtnClick(apply);
            const size_t before = s_sent.size();
            if (const uint32_t confirm = Child(GM_HAIR_CHILD_CONFIRM)) FrameNotify(confirm, DLG_MSG_RESULT_YES, 0, 0);
            if (s_sent.size() > before) {
                // Profession (3) and chapter (4) fields are never the stylist's to change.
                for (unsigned field : {3u, 4u})
                    Check(CharDataAppearanceUnpack(field, s_sent.back()) == CharDataAppearanceUnpack(field, s_word));
            }
            break;
        }
        case 6:
            if (const uint32_t box = Child(GM_HAIR_CHILD_HELM)) CtlBtnClick(box);
            break;
        default:
            FuzzFramePass(in.Byte() * 4u);
            break;
        }
        CheckState();
    }
    FuzzFramePass(16);
    if (s_window && FrameIsValid(s_window)) FrameDestroy(s_window);
    s_window = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    GmHairStyleSetCallsForTest(nullptr);
    return 0;
}
