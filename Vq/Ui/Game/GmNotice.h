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
