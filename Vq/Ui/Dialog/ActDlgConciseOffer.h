// ActDlgConciseOffer.h: the one-time offer of concise skill descriptions: one skill's description in both
// wordings side by side and a button for each; the choice goes to the flag preferences and the offer is
// not made again. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Child codes.
enum : uint32_t {
    CONCISE_OFFER_CHILD_CONCISE = 0, // button
    CONCISE_OFFER_CHILD_FULL = 1,    // button
    CONCISE_OFFER_CHILD_QUESTION = 2,
    CONCISE_OFFER_CHILD_CONCISE_TEXT = 3,
    CONCISE_OFFER_CHILD_FULL_TEXT = 4,
};
// Notifications to the parent, each followed by the dialog destroying itself (unless the parent did).
enum : unsigned {
    CONCISE_OFFER_NOTIFY_CONCISE = 7,
    CONCISE_OFFER_NOTIFY_FULL = 8,
};
// The flag preferences it writes: the concise wording chosen, and the offer still to be made.
constexpr uint32_t CONCISE_OFFER_PREF_FLAG_CONCISE = 50;
constexpr uint32_t CONCISE_OFFER_PREF_FLAG_OFFER = 37;
constexpr uint32_t CONCISE_OFFER_EXAMPLE_SKILL = 345;

// The frame procedure (no create parameter); it adds the dialog chrome (UiCtlDlgProc) after creation.
int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
