// UiChPlayStyle.h: the play-style page, the first page of character creation: two cards on the card carousel,
// an ordinary character (card 0) and a character made for player-versus-player play only (card 1), each
// offered only while the account has a chapter open for that kind; a greyed card explains itself with a
// restriction text while it has the focus. The pregame scene creates it as its child 2. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The frame procedure (style 0x80, no create parameter). Notifications to the parent: 7 (back) after the
// page disabled itself; 8 with the chosen card index (0 ordinary, 1 PvP) when the player chose (nothing while
// no card is selected: neither kind has a chapter open).
int32_t UiChPlayStyleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

enum : uint32_t {
    UI_CH_PLAY_STYLE_CHILD_TITLE = 1,
    UI_CH_PLAY_STYLE_CHILD_CARDS = 2, // the carousel
    UI_CH_PLAY_STYLE_CHILD_BACK = 3,
    UI_CH_PLAY_STYLE_CHILD_NEXT = 4,
    UI_CH_PLAY_STYLE_CHILD_PVM_RESTRICT = 5, // text 384, made when card 0 first gains the focus greyed
    UI_CH_PLAY_STYLE_CHILD_PVP_RESTRICT = 6, // text 85988, the same for card 1
};
enum : uint32_t {
    UI_CH_PLAY_STYLE_NOTIFY_BACK = 7,
    UI_CH_PLAY_STYLE_NOTIFY_CHOSEN = 8, // wparam: the card index
};
constexpr uint32_t UI_CH_PLAY_STYLE_CARD_PVM = 0, UI_CH_PLAY_STYLE_CARD_PVP = 1;
constexpr float UI_CH_PLAY_STYLE_FADE_SECONDS = 0.5f;

// ---- For the tests ----
// What the page asks of the modules around it (null members: the real calls, the mission client's masks
// and the interface's sound player).
struct UiChPlayStyleCalls {
    uint32_t (*chapterMaskPvm)();
    uint32_t (*chapterMaskPvp)();
    void (*playSound)(uint32_t fileId);
};
// calls null: the real ones. The table must outlive the pages created while it is set.
void UiChPlayStyleSetCallsForTest(const UiChPlayStyleCalls* calls);
