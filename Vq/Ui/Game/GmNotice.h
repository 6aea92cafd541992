// GmNotice.h: the game view's passing notices: labels (a centred two-line caption that fades in, stays and
// fades out by itself: the map's name on arrival, a cut-scene's title), notify texts (short notices in the
// notify-text queue, shown one at a time for a time that grows with their length), hints (a picture or skill
// icon and a text in the hint queue) and the input guide (a column of gamepad glyphs with what each button
// does). The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Labels

struct GmLabelParams {
    const wchar* text;    // coded main line (non-empty)
    const wchar* subText; // coded second line, or null / empty for none
    uint32_t emphasis;    // nonzero: the second line in the larger text style
    float seconds;        // how long the label holds after its main line starts to appear; <= 0: 4
    uint32_t colour;      // ARGB of both lines; alpha 0: the text style's own colour
};
// Fades every label away, then creates a label frame under parent with childCode; the label's id, 0 when
// the parameters were refused (a null or empty text: Error line, nothing faded, nothing made).
uint32_t GmLabelShow(uint32_t parent, uint32_t childCode, const GmLabelParams& params);
// The current map's name as a label (child code 0) when the map is an outpost or its mission is of display
// type 2, 14 or 18, never for mission 646; the label's id, 0 when none is shown.
uint32_t GmLabelShowMapName(uint32_t parent);
// Every live label fades out over 1 second and goes; the list of live labels is emptied.
void GmLabelFadeAll();
// The live labels, sorted by frame id (tests and diagnostics).
unsigned GmLabelCount();
// The label frame procedure (style bit 0x80; every message also reaches the base).
int32_t GmLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Label children.
enum : uint32_t { GM_LABEL_CHILD_TEXT = 0, GM_LABEL_CHILD_SUBTEXT = 1 };

// ---- Notify texts

// The record of UI message 0x100000a2: its first field is the coded text.
struct GmNotifyTextRecord {
    const wchar* codedText;
};
// The queue item (a queue item of the notify-text queue, HUD child 108): create parameter a
// const GmNotifyTextRecord*, read at creation only.
int32_t GmNotifyTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Appends a notify text to the view's notify-text queue; the item's id, 0 when refused (no queue, or a
// record without text: Error line, nothing queued).
uint32_t GmViewShowNotifyText(uint32_t view, const GmNotifyTextRecord* record);
constexpr uint32_t GM_NOTIFY_TEXT_CHILD_TEXT = 0;

// ---- Hints

// The record a hint's sender supplies (create parameter of GmHintProc, read at creation only).
struct GmHintRecord {
    uint32_t unused;
    const wchar* text;          // coded
    const wchar* textSteamDeck; // coded or null: on a handheld
    const wchar* textGamepad;   // coded or null: while the gamepad is in use (wins over the handheld's)
    uint32_t image;             // picture file id, 0 none
    uint32_t imageSteamDeck;
    uint32_t imageGamepad;
    uint32_t milliseconds; // display time; 0: from the text's length
    uint32_t hintId;       // 6..13: the skill in skill-bar slot hintId - 6
};
// The hint queue's item (HUD child 107), a hint box: a picture (96) or a skill icon (64) beside its text.
int32_t GmHintProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : uint32_t { GM_HINT_CHILD_TEXT = 0, GM_HINT_CHILD_PICTURE = 1, GM_HINT_CHILD_SKILL = 2 };
// Hint ids 6..13 show the skill of skill-bar slot 0..7.
constexpr uint32_t GM_HINT_ID_SKILL_FIRST = 6, GM_HINT_ID_SKILL_TERM = 14;

// ---- Input guide

// The guide: created with its mode (0, 1 or 2) as create value; class message 85 {mode} changes it. Seven
// entries (children 0..6) stacked with entry 0 on top.
int32_t GmInputGuideProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// One entry: create parameter a const GmInputGuideEntryCreate*.
struct GmInputGuideEntryCreate {
    uint32_t index; // 0..6
    uint32_t group; // the guide's mode
};
int32_t GmInputGuideEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
constexpr uint32_t GM_INPUT_GUIDE_MSG_MODE = 85;
constexpr unsigned GM_INPUT_GUIDE_ENTRIES = 7;
constexpr int32_t GM_INPUT_GUIDE_NONE = -1;
// The table row that entry index of group shows with the gamepad modifiers held now, GM_INPUT_GUIDE_NONE
// when none: without a held modifier the group's rows of modifier 0, else the rows of the held modifiers.
int32_t GmInputGuideFindEntry(uint32_t index, uint32_t group);
// A table row's gamepad button and text id (row < 26, asserted).
struct GmInputGuideRow {
    uint32_t button, textId, modifier, group;
};
const GmInputGuideRow& GmInputGuideGetRow(int32_t row);
