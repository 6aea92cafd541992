// UiNameCreatorFuzz.cpp: the name creator over arbitrary edit text and arbitrary answers of the name rules
// (territory, modes, rule flags, limits, the checked copy with its failures): typing, deleting, whole texts
// set at once and mode changes. Nothing may assert, the marks stay inside the text (one per character, each
// 0 or 1), and every line, the status and the hint hold valid coded text.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input makes the name
// creator anew in a fresh frame context and passes a frame after most steps, re-laying out its lines.
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Net/Msg/MsgRules.h"
#include "Platform/Clock/PlatClockFake.h"
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Controls/UiNameCreatorLocal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("UiNameCreatorFuzz", #ok, __LINE__, s_input, s_inputSize))

// The rules' answers come from the input's tail, walked backwards and round again, so that the actions at its
// head and the answers vary independently.
struct Answers {
    size_t at = 0;
    uint8_t Byte() {
        if (!s_inputSize) return 0;
        return s_input[s_inputSize - 1 - (at++ % s_inputSize)];
    }
} s_answers;

unsigned s_modes[NAME_MODES];
unsigned s_modeCount = 1;
uint32_t s_territory = 0;

const unsigned* FuzzGetModes(unsigned, bool, unsigned* count) {
    *count = s_modeCount;
    return s_modes;
}
// A mode's rule flags are a table of the rules: any value, but the same at every call for the same mode.
unsigned s_ruleFlags[NAME_MODES];
unsigned FuzzGetRuleFlags(unsigned mode) {
    return mode < NAME_MODES ? s_ruleFlags[mode] : 0;
}
unsigned FuzzGetTagRules() {
    return GmNameGetTagRules();
}
void FuzzGetLimits(unsigned, unsigned, unsigned* min, unsigned* max) {
    *min = s_answers.Byte();
    *max = s_answers.Byte() | s_answers.Byte() << 8;
}
void FuzzApply(unsigned, wchar* dst, const wchar* src, unsigned maxDstChars, unsigned, unsigned* failed,
               unsigned* vacant) {
    // A copy of any length (unterminated too), its characters the source's, '#' or anything else.
    const unsigned chars = s_answers.Byte() % (maxDstChars + 1);
    for (unsigned i = 0; i < chars; ++i) {
        const uint8_t pick = s_answers.Byte();
        dst[i] = pick < 128 ? src[i < maxDstChars ? i : 0] : pick < 192 ? '#' : (wchar)(pick | pick << 8);
    }
    if (chars < maxDstChars && (s_answers.Byte() & 7)) dst[chars] = 0;
    *failed = s_answers.Byte() | s_answers.Byte() << 8;
    *vacant = s_answers.Byte();
}
const UiNameRules FUZZ_RULES = {[] { return s_territory; }, FuzzGetModes, FuzzGetRuleFlags, FuzzGetTagRules,
                                FuzzGetLimits, FuzzApply};

EventContext* s_context = nullptr;
uint32_t s_creator = 0, s_edit = 0;
unsigned s_creatorType = 0;
std::vector<std::vector<uint32_t>> s_marks;

int32_t MarksProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CTL_EDIT_MSG_SET_MARKS) {
        const CtlEditMarks& marks = *(const CtlEditMarks*)msg;
        s_marks.emplace_back(marks.entries, marks.entries + marks.count);
        // Why: the edit itself keeps the marks of a longer text; the count must match the text now.
        Check(marks.count == CtlEditGetTextLength(hdr->frameId));
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_creator = FrameCreate(0, 0, 0, UiNameCreatorProc, s_creatorType, nullptr);
    s_edit = FrameGetChild(s_creator, UI_NAME_CREATOR_CHILD_EDIT);
    FrameAddClass(s_edit, MarksProc, 0);
    FrameSetRect(s_creator, {100, 100}, {400, 500});
}

void CheckCoded(uint32_t textFrame, bool markedUp) {
    if (!textFrame || !FrameIsShown(textFrame)) return;
    TArray<wchar> coded;
    if (markedUp)
        CtlTextMlGetCodedText(textFrame, &coded);
    else
        CtlTextGetCodedText(textFrame, &coded);
    Check(coded.Count() && TextValidateCoded(coded.Ptr()));
}

void CheckState() {
    if (!s_marks.empty())
        for (uint32_t mark : s_marks.back()) Check(mark <= 1);
    for (uint32_t code = UI_NAME_CREATOR_CHILD_RULES_FIRST; code < CHILD_RULES_CHECK_TERM; ++code)
        if (const uint32_t line = FrameGetChild(s_creator, code))
            CheckCoded(FrameGetChild(line, UI_NAME_RULE_CHILD_TEXT), false);
    CheckCoded(FrameGetChild(s_creator, UI_NAME_CREATOR_CHILD_STATUS), true);
    CheckCoded(FrameGetChild(s_creator, UI_NAME_CREATOR_CHILD_HINT), false);
    uint32_t valid = 7;
    FrameSendMsg(s_creator, UI_NAME_CREATOR_MSG_IS_VALID, 0, &valid);
    Check(valid <= 1);
}

void Notify(uint32_t child, uintptr_t wparam) {
    FrameNotify(child, 7, wparam, 0);
}

} // namespace

int UiNameCreatorFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    // The controls' art is read from the default archive (empty here: the textures just never arrive).
    static const HArchive s_archive = FuzzArchiveOpen("UiNameCreatorFuzz");
    (void)s_archive;
    s_input = data;
    s_inputSize = size;
    s_answers = {};
    s_marks.clear();
    FuzzReader in = {data, size, 0};
    s_creatorType = in.Byte() % NAME_CREATOR_TYPES;
    s_territory = in.Byte();
    s_modeCount = 1 + in.Byte() % NAME_MODES;
    for (unsigned i = 0; i < s_modeCount; ++i) s_modes[i] = in.Byte() % NAME_MODES;
    for (unsigned& flags : s_ruleFlags) flags = in.Byte();
    // The native-character line has no text in the Latin mode: the tables never ask it (an assertion).
    s_ruleFlags[NAME_MODE_ENGLISH] &= ~NAME_RULE_FLAG_NATIVE_CHARS;
    UiNameCreatorSetRules(&FUZZ_RULES);
    s_context = nullptr;
    FuzzFrameStart(StartHandler);
    Check(s_context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_SIZE, 1024, 768, 0, 0, nullptr}, s_context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_DPI, 96, 96, 0, 0, nullptr}, s_context);
    FuzzFramePass(16);
    CheckState();

    while (in.More()) {
        switch (in.Byte() % 6) {
        case 0:
        case 1: {
            const FrameMsgChar ch = {in.Unit(), 0, 0};
            FrameMsgSend(FrameFromId(s_edit), FRAME_MSG_CHAR, (uintptr_t)&ch, nullptr);
            break;
        }
        case 2: {
            const FrameMsgKey key = {in.Byte() & 1 ? 18u : 19u, 0, 0}; // backspace, delete
            FrameMsgSend(FrameFromId(s_edit), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, nullptr);
            break;
        }
        case 3: {
            // A whole text at once, up to 80 characters, as a paste would bring it.
            wchar text[81];
            const unsigned chars = in.Byte() % 81;
            for (unsigned i = 0; i < chars; ++i) text[i] = (wchar)(in.Unit() | 1);
            text[chars] = 0;
            CtlEditSetText(s_edit, text);
            Notify(s_edit, 0);
            break;
        }
        case 4: {
            const uint32_t modes = FrameGetChild(s_creator, UI_NAME_CREATOR_CHILD_MODES);
            const uint32_t count = CtlDropListGetCount(modes);
            const uint32_t index = in.Byte() % count;
            CtlDropListSetSelection(modes, (int32_t)index);
            Notify(modes, index);
            break;
        }
        default:
            FuzzFramePass(16);
            break;
        }
        CheckState();
    }
    FuzzFramePass(16);
    CheckState();

    FuzzFrameQuit();
    FuzzFrameClose();
    UiNameCreatorSetRules(nullptr);
    return 0;
}
