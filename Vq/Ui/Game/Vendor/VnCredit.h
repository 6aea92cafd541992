// VnCredit.h: the two small controls of the unlock pages: the reward-points control (`VnRewardPointsProc`),
// which shows the character's reward points (stat 11) or the price of the selection and answers whether it
// can be paid, and the account features summary (`VnAccountFeaturesSummaryProc`), which lists the account's
// unlock credits and marks the kind the selection would use. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Purchase types a page gives both controls for its selection.
enum : uint32_t {
    VN_PURCHASE_TYPE_ITEM = 0,
    VN_PURCHASE_TYPE_UPGRADE = 1,
    VN_PURCHASE_TYPE_SKILL = 2,
    VN_PURCHASE_TYPE_ELITE = 3,
    VN_PURCHASE_TYPE_NONE = 4,
};
constexpr uint32_t VN_CREDIT_KIND_NONE = 5; // a purchase type that uses no credit kind

// Reward-points control styles.
constexpr uint32_t REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL = 0x2000; // the character's points, not a price
constexpr uint32_t REWARD_POINTS_STYLE_COLOR = 0x1000;             // red when it cannot be paid
// Reward-points control messages; none is allowed in the points style.
enum : unsigned {
    VN_REWARD_POINTS_MSG_CAN_AFFORD = 85, // result: uint32_t* (required), 1 when the price can be paid
    VN_REWARD_POINTS_MSG_SET_PRICE = 86,  // msg: the price
    VN_REWARD_POINTS_MSG_SET_TYPE = 87,   // msg: the purchase type (0..4)
};
constexpr uint32_t VN_REWARD_POINTS_CHILD_TEXT = 0;

// The summary requires this style.
constexpr uint32_t ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS = 0x1000;
enum : unsigned {
    VN_SUMMARY_MSG_IS_DEPLETED = 85, // result: uint32_t* (required), 1 when no kind has credits
    VN_SUMMARY_MSG_SET_TYPE = 86,    // msg: the purchase type (0..4)
};
constexpr uint32_t VN_SUMMARY_CHILD_TEXT = 0;

constexpr uint32_t VN_CREDIT_COLOR_NORMAL = 0xFFFFEAB8, VN_CREDIT_COLOR_UNAFFORDABLE = 0xFFFC423B;

int32_t VnRewardPointsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t VnAccountFeaturesSummaryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The credit kind a purchase type uses as the account's credits stand now; VN_CREDIT_KIND_NONE for type 4
// and above.
uint32_t VnCreditKindOf(uint32_t purchaseType);
// Whether a selection of that type and price can be paid: never for type 4 and above; always when its kind
// has credits; else when stat 11 reaches the price.
bool VnCreditCanAfford(uint32_t purchaseType, uint32_t price);
// The summary's coded text for the purchase type, into out (emptied first).
void VnCreditSummaryText(uint32_t purchaseType, TArray<wchar>* out);
