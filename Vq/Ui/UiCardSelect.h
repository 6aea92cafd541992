// UiCardSelect.h: the card carousel: a frame showing a row of cards standing on an arc in 3D; the player
// moves a highlight along them with the mouse, the arrow keys, a gamepad or the wheel and chooses one. Each
// card shows a picture (a material the owner supplies and may replace) and an optional caption. The owner
// creates it as a child with a UiCardSelectParams create parameter and talks to it with the messages below;
// it notifies its parent of highlights, choices and clicks on disabled cards. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// The frame procedure (the class sets FRAME_STYLE_3D). Create parameter: const UiCardSelectParams*.
int32_t UiCardSelectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The create record: card width and height, arc depth at the ends and at the centre (view units), a fifth
// value kept as it is, and the number of visible cards (at least 2, asserted "m_params.visibleCards >= 2").
struct UiCardSelectParams {
    float cardWidth, cardHeight;
    float endDepth, centreDepth;
    float value5;
    uint32_t visibleCards;
};

// Messages (argument, result).
enum : unsigned {
    CARD_SELECT_MSG_ADD = 85,         // const UiCardSelectAdd*: appends a card
    CARD_SELECT_MSG_CLEAR = 86,       // removes every card
    CARD_SELECT_MSG_DISABLE = 87,     // card index; a selected card passes the selection on
    CARD_SELECT_MSG_ENABLE = 88,      // card index
    CARD_SELECT_MSG_GET_SELECTED = 89, // result: int32_t* (-1 none)
    CARD_SELECT_MSG_IS_SHOWN = 90,    // card index; result: uint32_t*, 1 when its place is on the track
    CARD_SELECT_MSG_RESTART_INTRO = 91,
    CARD_SELECT_MSG_SELECT = 92,      // card index or -1: selects and scrolls it into view, no notification
    CARD_SELECT_MSG_SET_MATERIAL = 93, // const UiCardSelectMaterial*
    CARD_SELECT_MSG_SET_CAPTION = 94, // const UiCardSelectCaption*
};

struct UiCardSelectAdd {
    uint32_t enabled;
    HGrMaterial material; // the card takes its own reference
    MathRect textureRange; // left, top, right, bottom of the picture in the material's texture (0..1)
};
struct UiCardSelectMaterial {
    uint32_t index; // below the card count (asserted "msg.index < m_cards.Count()")
    HGrMaterial material;
};
struct UiCardSelectCaption {
    uint32_t index; // below the card count (asserted)
    uint32_t flags; // bit 0: the caption style
    uint32_t reserved;
    const wchar* codedText; // copied
};

// Notifications to the parent (wparam, lparam).
enum : unsigned {
    CARD_SELECT_NOTIFY_HIGHLIGHT = 7, // 1 gained / 0 lost, card index
    CARD_SELECT_NOTIFY_SELECT = 8,    // 1 activated / 0 selected, card index
    CARD_SELECT_NOTIFY_DISABLED = 9,  // card index: a disabled card was clicked
};

// Content files of the cards.
enum : uint32_t {
    CARD_SELECT_FILE_BORDER = 164397,
    CARD_SELECT_FILE_CAPTION = 164307,
    CARD_SELECT_SOUND_APPEAR = 175326,
    CARD_SELECT_SOUND_HIGHLIGHT = 175324,
    CARD_SELECT_SOUND_SELECT = 175330,
};

// The keys that move the selection: 28 and 29 one card left, 30 and 31 one card right.
constexpr uint32_t CARD_SELECT_KEYS[4] = {28, 29, 30, 31};
constexpr float CARD_SELECT_INTRO_SECONDS = 0.5f;

// The track place of card i of n with v visible and scroll s: 0 the left end, 1 the right end.
float UiCardSelectTrackX(unsigned i, unsigned n, unsigned v, float scroll);
// The scroll's limit for n cards of which v are visible: the scroll stays within [-limit, limit]; 0 when the
// row does not scroll.
float UiCardSelectScrollLimit(unsigned n, unsigned v);

// ---- For the tests ---------------------------------------------------------------------------------------

// The sounds the carousel plays (null: the real player).
void UiCardSelectSetSoundForTest(void (*play)(uint32_t fileId));
struct UiCardSelectCardInfo {
    float x;        // track place
    float fade;     // fade spring value
    float scale;    // scale spring value
    uint32_t flags; // bit 0 appeared, 1 enabled, 2 highlighted, 3 selected, 4 caption style, 5 visible
    MathVec3 position; // on the track
    HGrModel model;    // border, face and caption background as last built (the carousel's reference)
};
struct UiCardSelectInfo {
    unsigned cards;
    int32_t selected;
    float scroll, scrollTarget;
    uint32_t introState;
    float introTime;
};
// False when frame is not a carousel.
bool UiCardSelectGetInfoForTest(uint32_t frame, UiCardSelectInfo* info);
bool UiCardSelectGetCardForTest(uint32_t frame, unsigned index, UiCardSelectCardInfo* card);
// Card flag bits.
enum : uint32_t {
    CARD_FLAG_APPEARED = 0x1,
    CARD_FLAG_ENABLED = 0x2,
    CARD_FLAG_HIGHLIGHTED = 0x4,
    CARD_FLAG_SELECTED = 0x8,
    CARD_FLAG_CAPTION_STYLE = 0x10,
    CARD_FLAG_VISIBLE = 0x20,
};
