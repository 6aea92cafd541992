// UiNameCreator.cpp: the name creator (its children, the rule lines of the selected name mode, the check
// of the typed name and the stacked layout) and the rule check line.
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Controls/UiNameCreatorLocal.h"

#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Net/Msg/MsgRules.h"

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

// Turns the selected name mode into a set of rule flags, shows one line for each table row those
// flags meet, and checks the typed name whenever the mode or the text changes. The same walk over
// this table picks the lines to show and later the lines to mark, so row order is display order,
// and the lines must be laid out before a name is validated. The creator sends each line its mode
// and pass state by message, and the line rebuilds its text from them. The rule functions are
// reached through one replaceable table shared by all creators.
const UiNameRuleRow UI_NAME_RULE_TABLE[UI_NAME_RULE_ROWS] = {
    {NAME_RULE_FLAG_MAXIMUM_CHARS, 0},
    {NAME_RULE_FLAG_MINIMUM_CHARS, 1},
    {NAME_RULE_FLAG_NATIVE_CHARS, 3},
    {NAME_RULE_FLAG_SPACE_REQUIRED, 4},
    {NAME_RULE_FLAG_NO_SPACES, 5},
    {NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, 2},
};

namespace {

constexpr uint32_t UI_NAME_CHILD_STYLE = 768;
constexpr uint32_t UI_NAME_EDIT_STYLE = 0x92E000;
constexpr uint32_t UI_NAME_TAG_EDIT_STYLE = 0x922000; // without the case changes
constexpr uint32_t UI_NAME_LINE_TEXT_STYLE = 0x20300;
// Must cover just the flags that have a row in UI_NAME_RULE_TABLE. A new rule needs its bit here
// and a row there, because a bit let through without a row trips the assertion in UiNameWalkRules.
constexpr uint32_t UI_NAME_KNOWN_RULE_FLAGS = 0x7F;

constexpr unsigned UI_NAME_READ_CHARS = 33; // 32 characters and the terminator
constexpr float UI_NAME_EDIT_WIDTH = 250;
constexpr uint32_t UI_NAME_PLACE = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y; // 276
// Large enough that no gap or child uses it up, yet finite, so subtracting from the margins still
// gives ordinary numbers.
constexpr float UI_NAME_UNBOUNDED = 1e6f;

// Texts.
constexpr uint32_t TEXT_NAME_MODES_LABEL = 1165;
// The mode is added to this id, so mode 2 takes text 1168. The ids up to the first status text at
// 1171 leave room for modes 0 to 4.
constexpr uint32_t TEXT_NAME_MODE_FIRST = 1166;
constexpr uint32_t TEXT_NAME_HINT_BEFORE_FIRST = 1174; // + mode 1..4
constexpr uint32_t TEXT_NAME_STATUS_VACANT = 1171;
constexpr uint32_t TEXT_NAME_STATUS_NONE_VACANT = 1172;
constexpr uint32_t TEXT_NAME_STATUS_TOO_LONG = 1173;
// Shown by a rule line that has no mode yet. It has no passed variant, so the pass state is not
// added to it.
constexpr uint32_t TEXT_NAME_LINE_NO_MODE = 3;
constexpr int64_t UI_NAME_NO_NUMBER = -1;

// The rule check line's image list: four 32 x 32 images over file 157942.
constexpr uint32_t UI_NAME_RULE_ART = 157942;
constexpr unsigned UI_NAME_RULE_IMAGE_PASSED = 1;
constexpr unsigned UI_NAME_RULE_IMAGE_FAILED = 3;
// One list shared by all rule lines. UiNameRuleCheckProc creates it when the class is registered
// and closes it when the class is unregistered, so the lines use it without owning it.
HFrameImageList sm_imageList = nullptr;

const UiNameRules UI_NAME_REAL_RULES = {
    GcGetAccountTerritory,
    GmNameGetModes,
    GmNameGetRuleFlags,
    GmNameGetTagRules,
    GmNameGetLimits,
    GmNameApplyRules,
};
// Rule queries go through this pointer instead of calling the functions directly, so a replacement
// takes effect at the next query, even in creators that already exist.
const UiNameRules* s_nameRules = &UI_NAME_REAL_RULES;

// The rule flags of mode for the creator type, limited to the ones a line stands for.
uint32_t UiNameRuleFlags(unsigned creatorType, unsigned mode) {
    // A guild tag has one rule set for all modes, so mode has no effect on the flags in that case.
    const uint32_t flags =
        creatorType == NAME_CREATOR_GUILD_TAG ? s_nameRules->getTagRules() : s_nameRules->getRuleFlags(mode);
    if (flags & ~UI_NAME_KNOWN_RULE_FLAGS)
        LogMsg(LOG_ERROR, "UiNameRuleFlags: mode %u has rule flags 0x%x no line stands for; ignored", mode,
               flags & ~UI_NAME_KNOWN_RULE_FLAGS);
    // Unknown bits are dropped as well as logged, since the walk clears only bits that a row
    // carries and would find no row for them.
    return flags & UI_NAME_KNOWN_RULE_FLAGS;
}

// Calls f(row) for each row of the table that the flags meet, in the lines' order; each row takes its flags.
template <class F> void UiNameWalkRules(uint32_t flags, F f) {
    // Each pass takes the first row sharing a bit with what is left. With the maximum, no-foreign
    // and no-digits flags set, f runs twice: once for the maximum row and once for the last row,
    // which stands for both other flags.
    while (flags) {
        unsigned row = 0;
        while (row < UI_NAME_RULE_ROWS && !(UI_NAME_RULE_TABLE[row].flags & flags)) ++row;
        if (row >= UI_NAME_RULE_ROWS) ASSERT_TEXT("rulesCheck < RULE_CHECKS");
        // A row with no flags would clear nothing below, and the loop would not end.
        if (!UI_NAME_RULE_TABLE[row].flags) ASSERT_TEXT("consumedNameRuleFlags");
        f(UI_NAME_RULE_TABLE[row]);
        // Clears all of the row's flags, including those that were not set, so a row that combines
        // two flags is visited at most once.
        flags &= ~UI_NAME_RULE_TABLE[row].flags;
    }
}

// The number is 64 bits wide so that -1 can mean "no number" without colliding with any unsigned
// 32-bit limit, 0 included.
const wchar* UiNameText(uint32_t textId, int64_t number) {
    if (number == UI_NAME_NO_NUMBER) return TextFormat(textId);
    return TextFormat(textId, TEXT_PARAM_NUM1, (uint32_t)number);
}

// ---- The rule check line ----

class UiNameRuleCheck : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    void UpdateText();

    uint32_t m_creatorType = 0;
    uint32_t m_rulesCheck = 0;
    // Starts as failed, in step with the image chosen in OnCreate. AnswerMsg acts only on a
    // change, so the two starting values have to agree.
    uint32_t m_passed = 0;
    // NAME_MODES, one past the last mode, means that no mode has been set yet.
    uint32_t m_nameMode = NAME_MODES;
};

void UiNameRuleCheck::OnCreate(uintptr_t record) {
    // The record holds the creation parameter, which here is itself a pointer to the creator's
    // local UiNameRuleCreate. Both fields are copied below because that record does not outlive
    // the creation.
    const UiNameRuleCreate* create = (const UiNameRuleCreate*)*(const uintptr_t*)record;
    if (!create) ASSERT_TEXT("msg.createParam");
    m_creatorType = create->creatorType;
    m_rulesCheck = create->rulesCheck;
    if (m_creatorType >= NAME_CREATOR_TYPES) ASSERT_TEXT("m_creatorType < NAME_CREATOR_TYPES");
    if (m_rulesCheck >= RULE_CHECKS) ASSERT_TEXT("m_rulesCheck < RULE_CHECKS");
    const uint32_t image =
        FrameCreate(frameId, UI_NAME_CHILD_STYLE, UI_NAME_RULE_CHILD_IMAGE, CtlImageListProc, 0, nullptr);
    CtlImageListSetImage(image, sm_imageList, UI_NAME_RULE_IMAGE_FAILED);
    FrameCreate(frameId, UI_NAME_LINE_TEXT_STYLE, UI_NAME_RULE_CHILD_TEXT, CtlTextProc, 0, nullptr);
    // Needs the text child created just above, and gives the line its no-mode text until the
    // creator sends a mode.
    UpdateText();
}

bool UiNameRuleCheck::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    if (hdr->msgId == UI_NAME_RULE_MSG_SET_NAME_MODE) {
        // NAME_MODES itself is accepted and puts the line back to its no-mode text.
        if (msg > NAME_MODES) ASSERT_TEXT("nameMode <= NAME_MODES");
        if (m_nameMode != msg) {
            m_nameMode = (uint32_t)msg;
            UpdateText();
        }
    } else if (hdr->msgId == UI_NAME_RULE_MSG_SET_PASSED) {
        // Any nonzero value counts as passed. It is reduced to exactly 1 because UpdateText adds
        // it to a text id.
        const uint32_t passed = msg ? 1 : 0;
        if (m_passed != passed) {
            m_passed = passed;
            CtlImageListSetIndex(FrameGetChild(frameId, UI_NAME_RULE_CHILD_IMAGE),
                                 passed ? UI_NAME_RULE_IMAGE_PASSED : UI_NAME_RULE_IMAGE_FAILED);
            UpdateText();
        }
    } else {
        return false;
    }
    *answer = 0;
    return true;
}

// Rebuilds the text from the rule, the mode, the creator type and the pass state. Each case picks
// the id of the failed wording, and the passed wording is the id after it: the maximum rule shows
// 1179 when failed and 1180 when passed.
void UiNameRuleCheck::UpdateText() {
    uint32_t textId = TEXT_NAME_LINE_NO_MODE;
    int64_t number = UI_NAME_NO_NUMBER;
    if (m_nameMode < NAME_MODES) {
        unsigned cchMin = 0, cchMax = 0;
        switch (m_rulesCheck) {
        case 0:
            // The limits depend on both creator type and mode, so they are asked for again at each
            // update. This case shows the maximum and the next one the minimum.
            s_nameRules->getLimits(m_creatorType, m_nameMode, &cchMin, &cchMax);
            textId = 1179;
            number = cchMax;
            break;
        case 1:
            s_nameRules->getLimits(m_creatorType, m_nameMode, &cchMin, &cchMax);
            textId = 1181;
            number = cchMin;
            break;
        case 2:
            // Modes 0 to 3 have a pair of texts each, giving 1193, 1195, 1197 and 1199. From mode
            // 4 on, the creator type decides between the pairs at 1201 and 1203.
            if (m_nameMode < 4)
                textId = 1193 + 2 * m_nameMode;
            else
                textId = m_creatorType == NAME_CREATOR_GUILD_TAG ? 1203 : 1201;
            break;
        case 3: {
            // Indexed by mode. Mode 2 has no text for this rule, so its entry is 0 and asserts.
            // The test has to come before m_passed is added, or a passed line would turn the 0
            // into 1 and slip through.
            static const uint32_t s_native[NAME_MODES] = {18430, 1185, 0, 1187, 1189};
            textId = s_native[m_nameMode];
            if (!textId) ASSERT_TEXT("No valid case for switch variable 'm_nameMode'");
            break;
        }
        case 4:
            textId = 1191;
            break;
        case 5:
            textId = 1205;
            break;
        default:
            ASSERT_TEXT("No valid case for switch variable 'm_rulesCheck'");
        }
        textId += m_passed;
    }
    CtlTextSetText(FrameGetChild(frameId, UI_NAME_RULE_CHILD_TEXT), UiNameText(textId, number));
}

// ---- The name creator ----

class UiNameCreator : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnEnable(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);
    void OnKeyFocus(uintptr_t gained);

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    unsigned SelectedMode() const;
    void LayoutRuleChecks();
    void UpdateHint();
    void Validate();
    // Places (measure null) or measures the children top to bottom within margins.
    void Stack(MathRect margins, MathVec2* measure);

    uint32_t m_creatorType = NAME_CREATOR_CHARACTER;
    // The result of the last Validate, kept so that the validity message is answered without
    // running the rules again.
    uint32_t m_nameIsValid = 0;
};

void UiNameCreator::OnCreate(uintptr_t record) {
    // Unlike the rule line's parameter, this one is the creator type itself and not a pointer to a
    // record.
    m_creatorType = (uint32_t)*(const uintptr_t*)record;
    if (m_creatorType >= NAME_CREATOR_TYPES) ASSERT_TEXT("m_creatorType < NAME_CREATOR_TYPES");
    const bool tag = m_creatorType == NAME_CREATOR_GUILD_TAG;

    const uint32_t modes = FrameCreate(frameId, UI_NAME_CHILD_STYLE, UI_NAME_CREATOR_CHILD_MODES,
                                       UiCtlDropListSkinProc, 0, nullptr);
    FrameCreate(frameId, tag ? UI_NAME_TAG_EDIT_STYLE : UI_NAME_EDIT_STYLE, UI_NAME_CREATOR_CHILD_EDIT,
                UiCtlGameEditProc, 0, nullptr);
    FrameCreate(frameId, UI_NAME_CHILD_STYLE, UI_NAME_CREATOR_CHILD_HINT, CtlTextProc, 0, nullptr);
    const uint32_t label = FrameCreate(frameId, UI_NAME_CHILD_STYLE, UI_NAME_CREATOR_CHILD_MODES_LABEL,
                                       CtlTextProc, 0, nullptr);
    CtlTextSetText(label, TextFormat(TEXT_NAME_MODES_LABEL));
    FrameCreate(frameId, UI_NAME_CHILD_STYLE, UI_NAME_CREATOR_CHILD_STATUS, CtlTextMlProc, 0, nullptr);

    unsigned nameModeCount = 0;
    // The modes on offer depend on the account's territory and on whether a guild tag is being
    // named. An empty answer asserts, since the rest of the creator needs a selected mode.
    const unsigned* nameModes = s_nameRules->getModes(s_nameRules->getTerritory(), tag, &nameModeCount);
    if (!nameModes) ASSERT_TEXT("nameModes");
    if (!nameModeCount) ASSERT_TEXT("nameModeCount");
    for (unsigned i = 0; i < nameModeCount; ++i) {
        if (nameModes[i] >= NAME_MODES) ASSERT_TEXT("TEXTSTRS != nameModeTextStr");
        // The mode is stored as the item's data because the item's position need not equal it:
        // with modes {0, 3}, position 1 stands for mode 3.
        CtlDropListAddItem(modes, TextFormat(TEXT_NAME_MODE_FIRST + nameModes[i]), nameModes[i]);
    }
    CtlDropListSetSelection(modes, 0);
    // With a single mode there is nothing to choose, so chooser and label are hidden. The
    // selection stays in place, and SelectedMode still reads it from the hidden chooser.
    if (nameModeCount == 1) {
        FrameShow(modes, 0);
        FrameShow(label, 0);
    }
    // These three calls need the children and the selection made above. LayoutRuleChecks comes
    // before Validate, which asserts that a line exists for each rule it marks.
    LayoutRuleChecks();
    UpdateHint();
    Validate();
}

void UiNameCreator::OnEnable(uintptr_t record) {
    for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child))
        FrameEnable(child, record ? 1 : 0);
}

void UiNameCreator::OnKeyFocus(uintptr_t gained) {
    // The creator takes no typing itself, so focus it gains is handed to the edit. Losing focus
    // needs no action.
    if (gained) FrameSetKeyFocus(Child(UI_NAME_CREATOR_CHILD_EDIT));
}

void UiNameCreator::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    // Both children use the same notification number, so the child code below tells a new mode
    // from a changed text.
    if (note.notifyId != CTL_DROPLIST_NOTIFY_SELECTED) return; // 7 from both the chooser and the edit
    if (note.childCode == UI_NAME_CREATOR_CHILD_MODES) {
        LayoutRuleChecks();
        UpdateHint();
        Validate();
    } else if (note.childCode == UI_NAME_CREATOR_CHILD_EDIT) {
        Validate();
    } else {
        return;
    }
    // Sent after Validate, so a parent that asks for validity while handling the notification gets
    // the answer for the new text or mode.
    FrameNotify(frameId, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, 0);
}

bool UiNameCreator::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    const uint32_t edit = Child(UI_NAME_CREATOR_CHILD_EDIT);
    switch (hdr->msgId) {
    case UI_NAME_CREATOR_MSG_GET_TEXT:
        if (!result) ASSERT_TEXT("dest");
        // For this message msg carries the size of the caller's buffer in characters, and result
        // is the buffer.
        CtlEditGetText(edit, (unsigned)msg, (wchar*)result);
        break;
    case UI_NAME_CREATOR_MSG_GET_TEXT_LENGTH:
        if (!result) ASSERT_TEXT("textLen");
        *(uint32_t*)result = CtlEditGetTextLength(edit);
        break;
    case UI_NAME_CREATOR_MSG_IS_VALID:
        if (!result) ASSERT_TEXT("nameIsValid");
        *(uint32_t*)result = m_nameIsValid;
        break;
    case UI_NAME_CREATOR_MSG_RELEASE_FOCUS:
        // Focus is cleared only if the edit holds it, so a late request does not take it from
        // another frame.
        if (FrameHasKeyFocus(edit)) FrameSetKeyFocus(0);
        break;
    default:
        return false;
    }
    *answer = 0;
    return true;
}

unsigned UiNameCreator::SelectedMode() const {
    const uint32_t modes = Child(UI_NAME_CREATOR_CHILD_MODES);
    const int32_t selection = CtlDropListGetSelection(modes);
    // No selection is mapped to NAME_MODES, so it fails the same assertion as bad item data.
    const unsigned nameMode = selection < 0 ? NAME_MODES : CtlDropListGetItemData(modes, (uint32_t)selection);
    if (nameMode >= NAME_MODES) ASSERT_TEXT("nameMode < NAME_MODES");
    return nameMode;
}

// Shows the lines that the selected mode needs. Lines are created on first need and then only
// hidden, so switching back to an earlier mode reuses them. Their pass state is left as it was,
// which is why both callers run Validate afterwards.
void UiNameCreator::LayoutRuleChecks() {
    for (uint32_t code = UI_NAME_CREATOR_CHILD_RULES_FIRST; code < CHILD_RULES_CHECK_TERM; ++code)
        if (const uint32_t line = Child(code)) FrameShow(line, 0);
    const unsigned nameMode = SelectedMode();
    UiNameWalkRules(UiNameRuleFlags(m_creatorType, nameMode), [&](const UiNameRuleRow& row) {
        const uint32_t code = UI_NAME_CREATOR_CHILD_RULES_FIRST + row.rulesCheck;
        uint32_t line = Child(code);
        if (!line) {
            // This record can live on the stack because the line's OnCreate copies both fields.
            const UiNameRuleCreate create = {row.rulesCheck, m_creatorType};
            line = FrameCreate(frameId, UI_NAME_CHILD_STYLE, code, UiNameRuleCheckProc, (uintptr_t)&create,
                               nullptr);
        }
        FrameShow(line, 1);
        FrameReorder(line, 1, 0); // to the end: the lines show in the walk's order
        FrameSendMsg(line, UI_NAME_RULE_MSG_SET_NAME_MODE, nameMode, nullptr);
    });
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
}

void UiNameCreator::UpdateHint() {
    const uint32_t hint = Child(UI_NAME_CREATOR_CHILD_HINT);
    const unsigned nameMode = SelectedMode();
    // Guild tags and mode 0 have no hint. For the others, mode 1 takes text 1175 and mode 4 takes
    // 1178.
    const unsigned show = m_creatorType != NAME_CREATOR_GUILD_TAG && nameMode != 0;
    if (show) CtlTextSetText(hint, TextFormat(TEXT_NAME_HINT_BEFORE_FIRST + nameMode));
    // When visibility is unchanged, the room kept for the hint is not recomputed here. Both
    // callers have already run LayoutRuleChecks, which invalidates layout and size.
    if (FrameIsShown(hint) == show) return;
    FrameShow(hint, show);
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
}

// Runs the rules on the typed name and spreads the result over the edit's marks, the status text,
// the rule lines and m_nameIsValid. It must run after each change of text or mode, since nothing
// else refreshes them.
void UiNameCreator::Validate() {
    const uint32_t edit = Child(UI_NAME_CREATOR_CHILD_EDIT);
    wchar name[UI_NAME_READ_CHARS] = {};
    CtlEditGetText(edit, UI_NAME_READ_CHARS, name);
    const unsigned nameMode = SelectedMode();

    wchar copy[UI_NAME_READ_CHARS] = {};
    unsigned failed = 0, vacantEnglishCount = 0;
    // The rules write their version of the name to copy, the broken rules to failed, and the count
    // that the status text shows to vacantEnglishCount.
    s_nameRules->apply(m_creatorType, copy, name, UI_NAME_READ_CHARS, nameMode, &failed, &vacantEnglishCount);
    // Why: the marks index the copy; a copy the rules left unterminated must not be read past its buffer.
    copy[UI_NAME_READ_CHARS - 1] = 0;
    const unsigned copyChars = StrLen(copy);

    // One mark per character of the edit's text, which may be longer than the part the rules read.
    const unsigned chars = CtlEditGetTextLength(edit);
    TArray<uint32_t> marks;
    marks.SetCount(chars);
    // A character is marked if copy has '#' at its position or ends before it. If copy is "ab#d"
    // for a text of five characters, the marks are 0, 0, 1, 0, 1. An empty copy marks the whole
    // text.
    for (unsigned i = 0; i < chars; ++i) marks[i] = (!copyChars || i >= copyChars || copy[i] == '#') ? 1 : 0;
    CtlEditSetMarks(edit, chars, marks.Ptr());

    const uint32_t status = Child(UI_NAME_CREATOR_CHILD_STATUS);
    // Too long takes precedence over the vacant count, so only one status shows even when both
    // apply.
    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
        CtlTextMlSetText(status, TextFormat(TEXT_NAME_STATUS_TOO_LONG));
    else if (vacantEnglishCount)
        CtlTextMlSetText(status, TextFormat(TEXT_NAME_STATUS_VACANT, TEXT_PARAM_NUM1, vacantEnglishCount));
    else
        CtlTextMlSetText(status, TextFormat(TEXT_NAME_STATUS_NONE_VACANT));

    // Walks the same flags as LayoutRuleChecks did for this mode, so each line it reaches already
    // exists.
    UiNameWalkRules(UiNameRuleFlags(m_creatorType, nameMode), [&](const UiNameRuleRow& row) {
        const uint32_t line = Child(UI_NAME_CREATOR_CHILD_RULES_FIRST + row.rulesCheck);
        if (!line) ASSERT_TEXT("childFrameId");
        // A row that combines two flags shows as failed if either of them failed.
        FrameSendMsg(line, UI_NAME_RULE_MSG_SET_PASSED, (failed & row.flags) ? 0 : 1, nullptr);
    });
    // Tests the unfiltered flags, so a broken rule that has no line still makes the name invalid.
    m_nameIsValid = failed ? 0 : 1;
}

// Layout and measurement share this one walk, so the measured size matches what is later placed.
// margins is a private copy whose top edge moves down past each child and gap. With a text height
// of 16 the gaps are 4 after the chooser, 8 after the edit, 16 before the hint and 8 before each
// rule line.
void UiNameCreator::Stack(MathRect margins, MathVec2* measure) {
    const float h = FrameGetTextHeight(frameId);
    auto place = [&](uint32_t child, FrameMarginsParams* params) {
        if (measure)
            FrameMarginsMeasure(child, UI_NAME_PLACE, &margins, measure, params);
        else
            FrameMarginsPlace(child, UI_NAME_PLACE, &margins, params);
    };
    auto gap = [&](float amount) {
        if (measure)
            FrameMarginsConsume(amount, FRAME_MARGINS_TOP, &margins, measure);
        else
            FrameMarginsShrink(amount, FRAME_MARGINS_TOP, &margins);
    };
    const uint32_t label = Child(UI_NAME_CREATOR_CHILD_MODES_LABEL);
    // The label stands for the chooser too, because OnCreate hides both or neither.
    if (FrameIsShown(label)) {
        place(label, nullptr);
        place(Child(UI_NAME_CREATOR_CHILD_MODES), nullptr);
        gap(h / 4);
    }
    FrameMarginsParams editParams = {};
    // Only the width is given, so the edit gets a fixed width while its height is not set here.
    editParams.inputMask = FRAME_MARGINS_INPUT_WIDTH;
    editParams.width = UI_NAME_EDIT_WIDTH;
    place(Child(UI_NAME_CREATOR_CHILD_EDIT), &editParams);
    gap(h / 2);
    place(Child(UI_NAME_CREATOR_CHILD_STATUS), nullptr);
    const uint32_t hint = Child(UI_NAME_CREATOR_CHILD_HINT);
    if (FrameIsShown(hint)) {
        gap(h);
        place(hint, nullptr);
    }
    for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child)) {
        const uint32_t code = FrameGetChildCode(child);
        // The loop meets all children, including the ones placed above, so codes outside the rule
        // range are skipped to avoid placing those twice.
        if (code < UI_NAME_CREATOR_CHILD_RULES_FIRST || code >= CHILD_RULES_CHECK_TERM) continue;
        // Lines kept from an earlier mode are still children but hidden, and must take up no room.
        if (!FrameIsShown(child)) continue;
        gap(h / 2);
        place(child, nullptr);
    }
}

void UiNameCreator::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    Stack({0, 0, layout.width, layout.height}, nullptr);
}

void UiNameCreator::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    // Why: 0 means unbounded; margins of 0 would squeeze every gap and child to nothing.
    const float width = measure.width > 0 ? measure.width : UI_NAME_UNBOUNDED;
    const float height = measure.height > 0 ? measure.height : UI_NAME_UNBOUNDED;
    // Starts at zero because Stack adds to it child by child.
    MathVec2 used = {0, 0};
    Stack({0, 0, width, height}, &used);
    if (measure.result) *measure.result = used;
}

} // namespace

// Null restores the real rules. The table is not copied, so it has to stay alive for as long as it
// is set. Existing creators are not refreshed by this call and keep their lines and verdict until
// their next change.
void UiNameCreatorSetRules(const UiNameRules* rules) {
    s_nameRules = rules ? rules : &UI_NAME_REAL_RULES;
}

int32_t UiNameCreatorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Handled ahead of the general dispatch, and only when the frame's parameter slot is filled.
    // The message still goes on to Proc afterwards.
    if (hdr->msgId == FRAME_MSG_KEY_FOCUS && hdr->param && *hdr->param)
        UiCtlInstance<UiNameCreator>::Get(hdr)->OnKeyFocus(msg);
    return UiCtlInstance<UiNameCreator>::Proc(hdr, msg, result);
}

int32_t UiNameRuleCheckProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        // Registration and unregistration must alternate: a second registration would overwrite
        // the handle and lose the first list.
        if (sm_imageList) ASSERT_TEXT("!sm_imageList");
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(UI_NAME_RULE_ART, path);
        sm_imageList = FrameImageListCreate(0, 7, 26, {32, 32}, {64, 64}, path, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (!sm_imageList) ASSERT_TEXT("sm_imageList");
        HandleClose(sm_imageList);
        // Reset so that the class can be registered again without tripping the assertion above.
        sm_imageList = nullptr;
        return 0;
    default:
        return UiCtlInstance<UiNameRuleCheck>::Proc(hdr, msg, result);
    }
}
