// VnTransaction.cpp: tab titles of the service kinds and the texts of failed vendor requests.
#include "Vq/Ui/Game/Vendor/VnTransaction.h"

namespace {

// Maps a service kind to its tab title and a failed request's kind and reason to a message text.
// Both lookups check the number against the table size first, so an unknown value gets a default
// text and reads nothing past the end.
constexpr uint32_t s_serviceTitles[VN_SERVICE_KINDS] = {58765, 964,  968,  972,  977,   980,  1008, VN_TEXT_NONE, 1023,
                                                        1036,  1038, 1045, 1049, 1056, 36206, 1071, 1077};
static_assert(sizeof(s_serviceTitles) / sizeof(s_serviceTitles[0]) == VN_SERVICE_KINDS);

constexpr uint32_t VN_TEXT_FAILED = 1084;

// By reason 0 to 19; reason 2 depends on the kind (below).
constexpr uint32_t s_reasonTexts[] = {VN_TEXT_FAILED, 58771, VN_TEXT_FAILED, 1083, VN_TEXT_FAILED, 1085, 1086,
                                      1088,           1089,  1087,           1055, 1064,           1035, VN_TEXT_FAILED,
                                      1034,           1091,  VN_TEXT_FAILED, 1090, 1092,           1093};
// The position is the reason, so a new text belongs at its own index.
static_assert(sizeof(s_reasonTexts) / sizeof(s_reasonTexts[0]) == 20);

} // namespace

uint32_t VnServiceTitleText(uint32_t kind) {
    return kind < VN_SERVICE_KINDS ? s_serviceTitles[kind] : VN_TEXT_NONE;
}

// The refused reason is settled before the table is read: kind 0 gives 58770, kind 8 gives 1033,
// kind 14 gives 1084.
uint32_t VnTransactionErrorText(uint32_t kind, uint32_t reason) {
    if (reason == VN_REASON_REFUSED) {
        if (kind == VN_SERVICE_ACCOUNT_NAME) return 58770;
        if (kind == CHAR_TRANSACTION_GUILD_REGISTER) return 1033;
        return VN_TEXT_FAILED;
    }
    return reason < sizeof(s_reasonTexts) / sizeof(s_reasonTexts[0]) ? s_reasonTexts[reason] : VN_TEXT_FAILED;
}
