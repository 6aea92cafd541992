// UiErrorText.cpp: the texts of the errors the servers report: by error code, by the transaction that failed
// and its record, the ban texts, the territory text and the addresses added to a text.
#include "Vq/Ui/UiError.h"

#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/UiServices.h"

#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace {

constexpr uint32_t UI_ERROR_PREF_HIDE_ACCOUNT_NAME = 107; // flag preference HideAccountName
// Counted in characters, as AddrToString takes it, and not in bytes.
constexpr unsigned UI_ERROR_ADDRESS_CHARS = 32;
constexpr unsigned UI_ERROR_TEXT_UNKNOWN = 1272;
constexpr unsigned UI_ERROR_TEXT_PLAIN = 8; // "%str1%": a literal shown as it stands
constexpr unsigned UI_ERROR_TEXT_ONE_ADDRESS = 1241;
constexpr unsigned UI_ERROR_TEXT_TWO_ADDRESSES = 38864;
constexpr unsigned UI_ERROR_TEXT_TERRITORY = 1295;
constexpr unsigned UI_ERROR_TEXT_TERRITORY_ADDRESS = 1296;
constexpr unsigned UI_ERROR_TEXT_TERRITORY_TAIL = 17;
constexpr unsigned UI_ERROR_TEXT_BAN_UNKNOWN = 1271;
constexpr unsigned UI_ERROR_CODE_RECONNECT = 7;
// The bound is compared with hours already rounded up: 525540 minutes are 8759 hours and still
// counted, 525541 minutes become 8760 hours and read as permanent.
constexpr uint32_t UI_ERROR_BAN_PERMANENT_HOURS = 8759; // more hours than this: permanent
// Why: an account name hidden by the player's choice is shown as this, never the name itself.
const wchar UI_ERROR_HIDDEN_NAME[] = u"********";

// An error code's text, with the text passed as its coded parameter when paramText is not 0.
struct UiErrorCodeRow {
    // One byte holds codes up to 255. The braces of the table refuse a larger constant at compile
    // time, so a code from 256 on needs a wider field first.
    uint8_t code;
    uint32_t text;
    uint32_t paramText;
};
// The general texts, used when the source has no text of its own for the code. Codes whose text
// depends on the source or on a name, such as 8, 21, 22 and 25, have no row, so they end in text
// 1272 when no source text takes them. Each code has one row; with two, the first would win.
constexpr UiErrorCodeRow s_uiErrorCodes[] = {
    {3, 1262, 0},    {4, 1262, 0},    {5, 1258, 0},    {6, 1255, 0},        {7, 1257, 0},    {9, 1283, 0},
    {10, 1262, 0},   {11, 1265, 0},   {12, 1256, 0},   {13, 1262, 0},       {15, 1262, 0},   {16, 1262, 0},
    {17, 1279, 0},   {19, 1262, 0},   {20, 1262, 0},   {24, 1262, 0},       {26, 1264, 0},   {34, 1302, 0},
    {35, 1282, 0},   {40, 1262, 0},   {41, 1266, 0},   {42, 1262, 0},       {43, 1267, 0},   {44, 1268, 0},
    {45, 1271, 0},   {46, 1262, 0},   {47, 1281, 0},   {48, 1262, 0},       {49, 1263, 0},   {50, 1262, 0},
    {56, 1262, 0},   {57, 1262, 0},   {58, 79601, 0},  {72, 1262, 0},       {93, 1284, 0},   {94, 1299, 0},
    {95, 1300, 0},   {102, 1244, 0},  {103, 1243, 0},  {104, 1246, 0},      {105, 1247, 0},  {107, 1254, 0},
    {109, 1262, 0},  {116, 1288, 0},  {119, 1250, 0},  {120, 1248, 0},      {121, 1249, 0},  {122, 1251, 0},
    {125, 1297, 0},  {126, 1298, 0},  {127, 1262, 0},  {128, 81872, 81862}, {133, 1245, 0},  {140, 1306, 0},
    {141, 1305, 0},  {164, 1259, 0},  {165, 1260, 0},  {167, 31413, 31412}, {180, 61773, 0}, {181, 41983, 0},
    {186, 47358, 0}, {207, 59815, 0}, {223, 81475, 0}, {241, 1262, 0},      {247, 99707, 0}, {253, 79604, 0},
};

// Store and platform sub-codes: a run of sub-codes first..last shows the texts from text on.
struct UiErrorSubCodeRun {
    // Both ends belong to the run. The texts of a run must have consecutive ids in the order of
    // the sub-codes, since the offset into the run is added to the first text id.
    uint16_t first, last;
    uint32_t text;
};
// The runs do not overlap, and a new one must not either, as the first match wins. Gaps are
// allowed: 1033 to 1035 and 1050, for example, have no text here and fall back to the general
// text.
constexpr UiErrorSubCodeRun s_uiErrorSubCodes[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401}, {1036, 1049, 39411},
    {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446}, {1079, 1080, 38534}, {1081, 1082, 39452},
    {1083, 1087, 39372}, {1088, 1089, 39454}, {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378},
    {1094, 1110, 39458}, {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887}, {1187, 1187, 68153},
    {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326}, {1204, 1204, 81088}, {1205, 1238, 81340},
    {1239, 1240, 81089}, {1241, 1252, 81374}, {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092},
    {1258, 1288, 81388}, {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

// Ban types: the text of a permanent ban, and of one of n hours.
struct UiErrorBanRow {
    uint8_t type;
    uint32_t text;
};
// These texts are shown without a number. A type without a row gets UI_ERROR_BAN_PERMANENT_OTHER.
constexpr UiErrorBanRow s_uiErrorBanPermanent[] = {
    {4, 1315},  {5, 1309},   {6, 1308},   {7, 1307},   {16, 1311},  {17, 1312},  {18, 1313},
    {19, 1314}, {20, 81870}, {26, 81875}, {27, 81874}, {29, 88053}, {30, 88053},
};
constexpr uint32_t UI_ERROR_BAN_PERMANENT_OTHER = 1310;
// Each of these texts is formatted with the hours as its number parameter. Type 25 has no row
// because its text takes a second parameter; UiErrorBanText handles it before this table is
// searched.
constexpr UiErrorBanRow s_uiErrorBanHours[] = {
    {1, 1319},  {2, 1321},  {4, 1322},  {5, 1318},   {6, 1317},   {7, 1316},   {10, 1320},
    {12, 1324}, {13, 1325}, {14, 1326}, {15, 1327},  {16, 1328},  {17, 1329},  {18, 1330},
    {19, 1331}, {21, 1333}, {22, 1334}, {28, 85985}, {29, 88053}, {30, 88053},
};
constexpr uint32_t UI_ERROR_BAN_HOURS_OTHER = 1323;
constexpr uint32_t UI_ERROR_BAN_HOURS_TYPE_25 = 79423;
constexpr uint32_t UI_ERROR_BAN_HOURS_TYPE_25_PARAM = 81877;

// The row count comes from the array type, so a table can grow without a length to keep in step.
// The caller passes the text for a type that has no row.
template <size_t N> uint32_t UiErrorBanLookup(const UiErrorBanRow (&rows)[N], uint32_t type, uint32_t other) {
    for (const UiErrorBanRow& row : rows)
        if (row.type == type) return row.text;
    return other;
}

// Sub-code 1040 lies in the run 1036 to 1049 and is its fifth entry: 39411 + 4 gives text 39415.
// The result 0 means no run matched, which UiErrorStoreText turns into null so that the general
// text applies.
uint32_t UiErrorSubCodeText(uint32_t subCode) {
    for (const UiErrorSubCodeRun& run : s_uiErrorSubCodes)
        if (subCode >= run.first && subCode <= run.last) return run.text + (subCode - run.first);
    return 0;
}

// Null and all zero both mean no address. The comparison covers the whole structure, so a single
// set byte anywhere makes the address count as present.
bool UiErrorHasAddress(const NetAddr* address) {
    if (!address) return false;
    static const NetAddr zero = {};
    return memcmp(address, &zero, sizeof(NetAddr)) != 0;
}

// text 8 {the address with its port}.
const wchar* UiErrorAddressText(const NetAddr* address) {
    wchar text[UI_ERROR_ADDRESS_CHARS];
    // The formatted address goes in as the string parameter of the plain text, which gives a coded
    // string that other texts can take as a segment.
    AddrToString(address, text, UI_ERROR_ADDRESS_CHARS, NET_ADDR_FORMAT_ADDR_PORT);
    return TextFormat(UI_ERROR_TEXT_PLAIN, TEXT_PARAM_STR1, (const wchar*)text);
}

// A name for a marked-up text: its characters quoted, so that none of them is read as markup.
struct UiErrorQuotedName {
    // The 16 extra characters hold the quote prefix. The longest case fits: "<quote=64>" takes 10
    // characters, the name 64 and the terminator 1, together 75 of 80.
    wchar text[UI_ERROR_NAME_CHARS + 16];
    explicit UiErrorQuotedName(const wchar* name, unsigned maxChars) {
        // Why: a record's name need not be terminated within its array.
        wchar bounded[UI_ERROR_NAME_CHARS + 1] = {};
        // The copy stops at the first of four limits: a null name, maxChars, the array size or the
        // name's own terminator. The buffer starts zeroed and has one character more than the
        // limit, so even a name of 64 characters ends in a terminator.
        for (unsigned i = 0; name && i < maxChars && i < UI_ERROR_NAME_CHARS && name[i]; ++i)
            bounded[i] = name[i];
        wchar literal[UI_ERROR_NAME_CHARS + 1];
        // The quote's length must be that of the literal copy and not of the record's name,
        // because dropped characters make the copy shorter. A wrong count would end the quote
        // inside the name or run past it.
        const unsigned chars = TextCopyLiteral(literal, bounded, UI_ERROR_NAME_CHARS + 1);
        const int prefix = StrPrintf(text, UI_ERROR_NAME_CHARS + 16, u"<quote=%u>", chars);
        // The literal overwrites the prefix's terminator and brings its own, hence chars + 1. For
        // "Ada" the prefix is "<quote=3>", so the copy starts at index 9 and moves four
        // characters.
        memcpy(text + prefix, literal, (chars + 1) * sizeof(wchar));
    }
};

const wchar* UiErrorNameText(unsigned textId, const UiErrorRecord* record) {
    const UiErrorQuotedName name(record->name, UI_ERROR_NAME_CHARS);
    return TextFormat(textId, TEXT_PARAM_STR1, (const wchar*)name.text);
}

// An account name, unless the player chose to hide it.
const wchar* UiErrorAccountNameText(unsigned textId, const UiErrorRecord* record) {
    // The preference is asked before the record's name is read, so a hidden name does not enter
    // the text at all. The asterisks are a constant without markup and need no quoting.
    if (PrGetFlag(UI_ERROR_PREF_HIDE_ACCOUNT_NAME))
        return TextFormat(textId, TEXT_PARAM_STR1, UI_ERROR_HIDDEN_NAME);
    return UiErrorNameText(textId, record);
}

// Null means that the login has no text of its own for the code, and the general table is used.
// Only code 8 writes *addressShown; the caller must have set it to false before.
const wchar* UiErrorLoginText(const UiErrorRecord* r, bool* addressShown) {
    switch (r->code) {
    case 8:
        return UiErrorTerritoryText(r->territory, &r->address, addressShown);
    case 18:
        return TextGet(1280);
    case 21:
        return UiErrorAccountNameText(1277, r);
    case 32:
        return TextGet(1261);
    case 45:
        // The general table answers code 45 with the text for a ban of unknown length. Only here
        // are the record's duration and type used.
        return UiErrorBanText(r->duration, r->type);
    case 128:
        return TextFormat(81872, TEXT_PARAM_SEGMENT1, TextGet(81862));
    case 224:
        return TextGet(81871);
    case 225:
        return TextFormat(81873, TEXT_PARAM_SEGMENT1, TextGet(81864));
    case 226:
        return TextGet(82873);
    case 227:
        return TextGet(89055);
    case 244:
        return UiErrorAccountNameText(99708, r);
    case 249:
        return TextGet(UI_ERROR_TEXT_UNKNOWN);
    case 250:
        return TextGet(79602);
    case 252:
        return TextGet(79603);
    default:
        return nullptr;
    }
}

// The login's detail values, when the first is set, as a line of their own after the text.
const wchar* UiErrorAddLoginDetail(const UiErrorRecord* r, const wchar* text) {
    // The first value alone decides: with detail0 at 0 the others are not shown even when set. The
    // values -3, 5, 0 and 12 give the line "[-3:5:0:12]".
    if (!r->detail0) return text;
    // The longest line, with both signed values at -32768 and both unsigned ones at 65535, needs
    // 30 characters with its line breaks and terminator.
    wchar line[64];
    StrPrintf(line, 64, u"\n\n[%d:%u:%u:%d]", (int)r->detail0, (unsigned)r->detail1, (unsigned)r->detail2,
              (int)r->detail3);
    return TextConcatFormat(text, UI_ERROR_TEXT_PLAIN, TEXT_PARAM_STR1, (const wchar*)line);
}

// Both rename sources share codes 25, 29 and 31. Codes 232 and 235 have a text for the paid rename
// alone; from the other source they return null and end in the general unknown text, as the table
// has no row for them.
const wchar* UiErrorRenameText(uint32_t source, const UiErrorRecord* r) {
    switch (r->code) {
    case 25:
        return UiErrorNameText(1273, r);
    case 29:
        return UiErrorNameText(1274, r);
    case 31:
        return UiErrorNameText(1275, r);
    case 232:
        return source == UI_ERROR_SOURCE_CHAR_PAID_RENAME ? UiErrorNameText(88054, r) : nullptr;
    case 235:
        return source == UI_ERROR_SOURCE_CHAR_PAID_RENAME ? UiErrorNameText(87738, r) : nullptr;
    default:
        return nullptr;
    }
}

// Code 175 with sub-code 1040 is displayed as 1751040. The display code is replaced before the
// text is looked up, so a sub-code without a text still shows its number beside the general text.
const wchar* UiErrorStoreText(const UiErrorRecord* r, uint32_t* displayCode) {
    switch (r->code) {
    case 173:
        return TextGet(40825);
    case 174:
        return TextGet(41252);
    case 175:
    case 179: {
        *displayCode = r->code * 10000 + r->subCode;
        const uint32_t text = UiErrorSubCodeText(r->subCode);
        return text ? TextGet(text) : nullptr;
    }
    default:
        return nullptr;
    }
}

// The address a source's record names, or null.
const NetAddr* UiErrorSourceAddress(uint32_t source, const UiErrorRecord* r) {
    // Sources outside this list return null even when the record's address holds something, so its
    // bytes are not read for them. A new source that fills the address needs a case here to have
    // it shown.
    switch (source) {
    case UI_ERROR_SOURCE_ACCOUNT_CREATE:
    case UI_ERROR_SOURCE_LOGIN:
    case UI_ERROR_SOURCE_CONNECT:
    case UI_ERROR_SOURCE_PLAY:
    case UI_ERROR_SOURCE_GAME_CONNECT:
    case UI_ERROR_SOURCE_CHAR_SELECT:
    case UI_ERROR_SOURCE_SERVER:
        return &r->address;
    default:
        return nullptr;
    }
}

// The source's own text for the record's code, or null when the code's general text applies.
const wchar* UiErrorSourceText(uint32_t source, const UiErrorRecord* r, bool* addressShown,
                               uint32_t* displayCode) {
    // Null here is no failure: it sends the caller on to the general table. A case therefore
    // returns a text only where the source says more than that table.
    switch (source) {
    case UI_ERROR_SOURCE_ACCOUNT_CREATE:
        return r->code == 22 ? UiErrorNameText(1270, r) : nullptr;
    case UI_ERROR_SOURCE_LOGIN:
        return UiErrorLoginText(r, addressShown);
    case UI_ERROR_SOURCE_ACCOUNT_NAME:
        if (r->code == 22) return UiErrorNameText(1270, r);
        return r->code == 70 ? TextGet(1252) : nullptr;
    case UI_ERROR_SOURCE_PASSWORD_RESET:
        if (r->code == 21) return UiErrorNameText(1277, r);
        if (r->code == 67) return UiErrorNameText(1278, r);
        return r->code == 68 ? TextGet(1269) : nullptr;
    case UI_ERROR_SOURCE_PLAY:
        // The general table has a text for code 19 as well; for this source the record's flag
        // picks between two more exact ones.
        if (r->code == 19) return TextGet(r->flag ? 1290 : 1289);
        return r->code == 33 ? TextGet(1291) : nullptr;
    case UI_ERROR_SOURCE_CHAR_SELECT:
        // The territory is asked from the account client because the record's territory is filled
        // for the login source only.
        return r->code == 8 ? UiErrorTerritoryText(GcGetAccountTerritory(), &r->address, addressShown)
                            : nullptr;
    case UI_ERROR_SOURCE_CHAR_RENAME:
    case UI_ERROR_SOURCE_CHAR_PAID_RENAME:
        return UiErrorRenameText(source, r);
    case UI_ERROR_SOURCE_STORE:
    case UI_ERROR_SOURCE_PLATFORM:
        return UiErrorStoreText(r, displayCode);
    default:
        return nullptr;
    }
}

} // namespace

const wchar* UiErrorGetText(uint32_t code, const NetAddr* /*address*/, bool* addressShown) {
    if (addressShown) *addressShown = false;
    for (const UiErrorCodeRow& row : s_uiErrorCodes) {
        // The row's byte is widened for the comparison, so code 259 does not match the row of code
        // 3.
        if (row.code != code) continue;
        if (!row.paramText) return TextGet(row.text);
        return TextFormat(row.text, TEXT_PARAM_SEGMENT1, TextGet(row.paramText));
    }
    return TextGet(UI_ERROR_TEXT_UNKNOWN);
}

// The text is built from the inside out: the source's own text or else the general one, then the
// login's detail line, then the addresses around it all. A login with code 8 and an address
// already names it in the territory text, so addressShown is true and the last step is skipped.
const wchar* UiErrorGetTextForSource(uint32_t source, const UiErrorRecord* record, uint32_t* displayCode) {
    if (!displayCode) ASSERT_TEXT("errorCode");
    ASSERT(record);
    *displayCode = record->code;
    const NetAddr* address = UiErrorSourceAddress(source, record);
    bool addressShown = false;
    // This may replace *displayCode with the combined store or platform number, so the plain code
    // has to be stored before the call.
    const wchar* text = UiErrorSourceText(source, record, &addressShown, displayCode);
    if (!text) text = UiErrorGetText(record->code, address, &addressShown);
    if (source == UI_ERROR_SOURCE_LOGIN) text = UiErrorAddLoginDetail(record, text);
    if (!addressShown) text = UiErrorAddAddresses(record->code, address, text);
    return text;
}

const wchar* UiErrorBanText(uint32_t duration, uint32_t type) {
    // Zero has to be caught before the rounding, which would turn it into a ban of 0 hours.
    if (!duration) return TextGet(UI_ERROR_TEXT_BAN_UNKNOWN);
    // Why: 64 bits, so that the rounding up of a duration near 2^32 minutes cannot wrap to a short ban.
    const uint64_t hours = ((uint64_t)duration + 59) / 60;
    if (hours > UI_ERROR_BAN_PERMANENT_HOURS)
        return TextGet(UiErrorBanLookup(s_uiErrorBanPermanent, type, UI_ERROR_BAN_PERMANENT_OTHER));
    // The cast loses nothing, as the hours are at most 8759 here. Minutes were rounded up: 1
    // minute shows as 1 hour and 61 minutes show as 2.
    const uint32_t n = (uint32_t)hours;
    if (type == 25)
        return TextFormat(UI_ERROR_BAN_HOURS_TYPE_25, TEXT_PARAM_SEGMENT1,
                          TextGet(UI_ERROR_BAN_HOURS_TYPE_25_PARAM), TEXT_PARAM_NUM1, n);
    return TextFormat(UiErrorBanLookup(s_uiErrorBanHours, type, UI_ERROR_BAN_HOURS_OTHER), TEXT_PARAM_NUM1,
                      n);
}

const wchar* UiErrorTerritoryText(uint32_t territory, const NetAddr* address, bool* addressShown) {
    ASSERT(addressShown);
    // The cast keeps negative territories intact: 0xFFFFFFFE reaches UiGetTerritoryTextId as -2.
    const wchar* name = TextGet(UiGetTerritoryTextId((int32_t)territory));
    const wchar* tail = TextGet(UI_ERROR_TEXT_TERRITORY_TAIL);
    *addressShown = UiErrorHasAddress(address);
    if (!*addressShown)
        return TextFormat(UI_ERROR_TEXT_TERRITORY, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 1, tail);
    // With an address the tail moves from the second segment to the third, because this text has
    // the address in second place.
    return TextFormat(UI_ERROR_TEXT_TERRITORY_ADDRESS, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 1,
                      UiErrorAddressText(address), TEXT_PARAM_SEGMENT1 + 2, tail);
}

// The result names no, one or two addresses. With code 7, no address given and a reconnect record
// set, the record's server is found as second, moves up to first, and the text for one address is
// used.
const wchar* UiErrorAddAddresses(uint32_t code, const NetAddr* address, const wchar* coded) {
    ASSERT(coded);
    const NetAddr* first = UiErrorHasAddress(address) ? address : nullptr;
    NetAddr reconnect = {};
    const NetAddr* second = nullptr;
    if (code == UI_ERROR_CODE_RECONNECT) {
        static_assert(sizeof(NetAddr) == MISSION_SERVER_ADDRESS_BYTES);
        uint8_t bytes[MISSION_SERVER_ADDRESS_BYTES];
        MissionCliGetReconnectAddress(bytes);
        memcpy(&reconnect, bytes, sizeof(reconnect));
        // A reconnect server equal to the given address is dropped, so that the same address is
        // not named twice.
        if (UiErrorHasAddress(&reconnect) && !(first && !memcmp(first, &reconnect, sizeof(NetAddr))))
            second = &reconnect;
    }
    if (!first) first = second, second = nullptr;
    // Without an address the text comes back as the same pointer, not wrapped in another text.
    if (!first) return coded;
    if (!second)
        return TextFormat(UI_ERROR_TEXT_ONE_ADDRESS, TEXT_PARAM_SEGMENT1, coded, TEXT_PARAM_SEGMENT1 + 1,
                          UiErrorAddressText(first));
    return TextFormat(UI_ERROR_TEXT_TWO_ADDRESSES, TEXT_PARAM_SEGMENT1, coded, TEXT_PARAM_SEGMENT1 + 1,
                      UiErrorAddressText(first), TEXT_PARAM_SEGMENT1 + 2, UiErrorAddressText(second));
}
