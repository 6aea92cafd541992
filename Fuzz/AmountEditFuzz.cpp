// AmountEditFuzz.cpp: the amount fields a player types into: gold edits of any following style with any
// minimum and maximum, fed typed texts into both fields, spinner steps and gold broadcasts; and item prompts
// over stacks of any size that shrink or leave, fed typed texts, spinner steps and Max. Nothing may assert;
// a gold edit's value always lies where its clamp puts it (within [minimum, maximum], or at the minimum when
// the maximum fell below it), and an item prompt never shows more than its stack.
//
// Input: a stream of actions read by FuzzReader: an operation byte, then its operands.
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The current input is kept here so that the check macro can report it from helpers that never
// receive it. It is set anew at the start of each run.
const uint8_t* s_amountFuzzInput = nullptr;
size_t s_amountFuzzSize = 0;

#define AMOUNT_FUZZ_CHECK(ok)                                                                                \
    ((ok) ? (void)0 : FuzzCheckFailed("AmountEditFuzz", #ok, __LINE__, s_amountFuzzInput, s_amountFuzzSize))

// The one item id that has a stack; the quantity call answers 0 for other ids.
constexpr uint32_t AMOUNT_FUZZ_ITEM = 9;
EventContext* s_amountFuzzContext = nullptr;
// The state behind the replaced gold calls. Actions change it and then broadcast, and every run
// resets it to 0 so that an input replays the same way.
uint32_t s_amountFuzzGold = 0, s_amountFuzzStorage = 0, s_amountFuzzQuantity = 0;

// FuzzFrameStart is given this function. The captured context supplies the property context that
// the run selects, and selects again after each frame pass.
void AmountFuzzStart(const EventHdr*, const void*) {
    s_amountFuzzContext = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
}

// Starts from the default calls and replaces three of them. The lambdas read the statics when
// called, so a changed amount shows without installing the calls again.
GmGoldCalls AmountFuzzCalls() {
    GmGoldCalls calls = GmGoldDefaultCalls();
    calls.gold = [] { return s_amountFuzzGold; };
    calls.storageGold = [] { return s_amountFuzzStorage; };
    calls.quantity = [](uint32_t item) { return item == AMOUNT_FUZZ_ITEM ? s_amountFuzzQuantity : 0u; };
    return calls;
}

// Edge values: neighbours around 1000 and 100000, and the top of the 32-bit range, so that a
// minimum can equal, just miss or far exceed a maximum.
uint32_t AmountFuzzNumber(FuzzReader& in) {
    static const uint32_t s_numbers[] = {0, 1, 2, 999, 1000, 1001, 99999, 100000, 1000000, 0xFFFFFFFE, 0xFFFFFFFF};
    return in.Pick(s_numbers);
}

// A typed text: digits mostly, anything sometimes.
std::vector<wchar> AmountFuzzText(FuzzReader& in) {
    // At most 13 characters plus the terminator. A byte below 200 becomes a digit, so 57 gives
    // '7'; a higher one takes an arbitrary unit from the input, and a zero unit ends the text
    // early.
    std::vector<wchar> text;
    const unsigned count = in.Byte() % 14;
    for (unsigned i = 0; i < count && in.More(); ++i) {
        const uint8_t b = in.Byte();
        text.push_back(b < 200 ? (wchar)(u'0' + b % 10) : (wchar)in.Unit());
    }
    text.push_back(0);
    return text;
}

// A missing field uses up no input. The change notification goes out after the text is set, so a
// handler that reads the field back finds the new text.
void AmountFuzzType(uint32_t field, FuzzReader& in) {
    if (!field) return;
    const std::vector<wchar> text = AmountFuzzText(in);
    CtlEditSetText(field, text.data());
    FrameNotify(field, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

// The value must be a fixed point of the clamp. With minimum 0 and maximum 5, a value of 6 clamps
// to 5 and fails; with minimum 1000 and maximum 999, only 1000 passes.
void AmountFuzzCheckEdit(uint32_t edit) {
    if (!FrameIsValid(edit)) return;
    const uint32_t value = (uint32_t)FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, 0, nullptr);
    const uint32_t maximum = (uint32_t)FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM, 0, nullptr);
    const uint32_t minimum = (uint32_t)FrameGetUserData(edit); // the fuzzer's own note of the minimum
    AMOUNT_FUZZ_CHECK(value == std::max(std::min(value, maximum), minimum));
}

// Compares against the current quantity, so an action that changes the stack has to broadcast the
// change before this runs.
void AmountFuzzCheckPrompt(uint32_t prompt) {
    if (!FrameIsValid(prompt)) return;
    wchar text[16] = {};
    CtlEditGetText(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_EDIT), 16, text);
    AMOUNT_FUZZ_CHECK(GmItemSplitParse(text) <= s_amountFuzzQuantity);
}

// The edit and prompt are picked before the operation byte, and an empty list uses no byte for its
// pick. Frames are never taken out of the lists, so a picked one may already be gone.
void AmountFuzzAct(FuzzReader& in, std::vector<uint32_t>* edits, std::vector<uint32_t>* prompts) {
    const uint32_t edit = edits->empty() ? 0 : (*edits)[in.Byte() % edits->size()];
    const uint32_t prompt = prompts->empty() ? 0 : (*prompts)[in.Byte() % prompts->size()];
    // Taken before the action runs. The action may destroy the frame, which is why the check
    // functions test validity again.
    const bool editLive = edit && FrameIsValid(edit), promptLive = prompt && FrameIsValid(prompt);
    switch (in.Byte() % 12) {
    case 0: {
        static const uint32_t s_styles[] = {0, GM_GOLD_EDIT_STYLE_STORABLE, GM_GOLD_EDIT_STYLE_WITHDRAWABLE,
                                            GM_GOLD_EDIT_STYLE_CARRIED};
        const uint32_t made = FrameCreate(0, s_styles[in.Byte() % 4], 0, GmGoldEditProc, 0, nullptr);
        if (made) {
            // The check reads the minimum from the user data, so the note has to exist before any
            // action sets a minimum.
            FrameSetUserData(made, 0);
            edits->push_back(made);
        }
        break;
    }
    case 1:
        if (editLive) FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, AmountFuzzNumber(in), nullptr);
        break;
    case 2:
        if (editLive) {
            const uint32_t minimum = AmountFuzzNumber(in);
            // The note and the edit's own minimum must change together, or the check would clamp
            // against a stale bound.
            FrameSetUserData(edit, minimum);
            FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, minimum, nullptr);
        }
        break;
    case 3:
        if (editLive)
            AmountFuzzType(FrameGetChild(edit, in.Byte() & 1 ? GM_GOLD_EDIT_CHILD_EDIT_PLAT : GM_GOLD_EDIT_CHILD_EDIT_GOLD),
                           in);
        break;
    case 4:
        if (editLive)
            FrameNotify(FrameGetChild(edit, in.Byte() & 1 ? GM_GOLD_EDIT_CHILD_SPIN_PLAT : GM_GOLD_EDIT_CHILD_SPIN_GOLD),
                        in.Byte() & 1 ? UI_CTL_SPINNER_NOTIFY_UP : UI_CTL_SPINNER_NOTIFY_DOWN, 0, 0);
        break;
    case 5: {
        // Both amounts are in place before the broadcast, since an edit may ask for them while
        // handling it. The record carries only the carried gold; the storage amount is reachable
        // through its call alone.
        s_amountFuzzGold = AmountFuzzNumber(in);
        s_amountFuzzStorage = AmountFuzzNumber(in);
        const uint32_t record[2] = {1, s_amountFuzzGold};
        FrameBroadcastMsg(in.Byte() & 1 ? UI_MSG_ITEM_0ED : UI_MSG_ITEM_0EC, (uintptr_t)record, nullptr);
        break;
    }
    case 6:
        if (editLive) FrameSendMsg(edit, in.Byte() & 1 ? GM_GOLD_EDIT_MSG_SET_TO_MAX : GM_GOLD_EDIT_MSG_SET_VALUE,
                                   AmountFuzzNumber(in), nullptr);
        break;
    case 7: {
        // Usually any 16-bit quantity. When the first byte is a multiple of 6 the stack is 0, 1 or
        // 2: bytes 12 and 5 give 2.
        s_amountFuzzQuantity = in.Byte() % 6 ? in.Unit() : in.Byte() % 3;
        const uint32_t record[1] = {AMOUNT_FUZZ_ITEM};
        FrameBroadcastMsg(UI_MSG_ITEM_106, (uintptr_t)record, nullptr); // the open prompts hear of it first
        const GmItemSplitCreate create = {AMOUNT_FUZZ_ITEM, u"ok", u"prompt"};
        if (const uint32_t made = FrameCreate(0, 0, 0, GmItemSplitProc, (uintptr_t)&create, nullptr))
            prompts->push_back(made);
        break;
    }
    case 8:
        if (promptLive) AmountFuzzType(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_EDIT), in);
        break;
    case 9:
        if (promptLive)
            FrameNotify(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_SPINNER),
                        in.Byte() & 1 ? UI_CTL_SPINNER_NOTIFY_UP : UI_CTL_SPINNER_NOTIFY_DOWN, 0, 0);
        break;
    case 10: {
        // The stack changes (or the item leaves) under the open prompts.
        const uint8_t what = in.Byte();
        // An odd byte resizes the stack. An even one sends the other message, for item 9 if bit 1
        // is set, else for item 10, which no prompt was opened for. The stored quantity stays as
        // it was there, so a prompt still open is checked against it.
        if (what & 1) {
            s_amountFuzzQuantity = in.Unit();
            const uint32_t record[1] = {AMOUNT_FUZZ_ITEM};
            FrameBroadcastMsg(UI_MSG_ITEM_106, (uintptr_t)record, nullptr);
        } else {
            const uint32_t record[4] = {1, what & 2 ? AMOUNT_FUZZ_ITEM : AMOUNT_FUZZ_ITEM + 1, 0, 0};
            FrameBroadcastMsg(UI_MSG_ITEM_0F1, (uintptr_t)record, nullptr);
        }
        break;
    }
    default:
        // Operation 11. The property context is selected again after the frame pass, so that later
        // actions and checks work in the one captured at the start.
        if (promptLive && (in.Byte() & 1)) CtlBtnClick(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_MAX));
        FuzzFramePass(in.Byte());
        PropContextSet(s_amountFuzzContext->property);
        break;
    }
    if (editLive) AmountFuzzCheckEdit(edit);
    if (promptLive) AmountFuzzCheckPrompt(prompt);
}

} // namespace

int AmountEditFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("AmountEditFuzz");
    (void)s_archive;
    s_amountFuzzInput = data;
    s_amountFuzzSize = size;
    FuzzReader in = {data, size, 0};
    s_amountFuzzContext = nullptr;
    s_amountFuzzGold = s_amountFuzzStorage = s_amountFuzzQuantity = 0;
    const GmGoldCalls calls = AmountFuzzCalls();
    // The table is a local, so the override is removed before this function returns.
    GmGoldSetCallsForTest(&calls);
    FuzzFrameStart(AmountFuzzStart);
    AMOUNT_FUZZ_CHECK(s_amountFuzzContext != nullptr);
    PropContextSet(s_amountFuzzContext->property);
    std::vector<uint32_t> edits, prompts;
    // The step limit bounds the cost of one input, whatever its length.
    for (unsigned step = 0; in.More() && step < 64; ++step) AmountFuzzAct(in, &edits, &prompts);
    // Frames go while the property context and the replaced calls are still in place, because
    // their teardown may use both. Some may have closed during the run, hence the validity test.
    for (const uint32_t frame : edits)
        if (FrameIsValid(frame)) FrameDestroy(frame);
    for (const uint32_t frame : prompts)
        if (FrameIsValid(frame)) FrameDestroy(frame);
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    GmGoldSetCallsForTest(nullptr);
    return 0;
}
