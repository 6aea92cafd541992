// UiChSummary.cpp: the character summary: its stored bytes go through the mission module's codec (which also
// raises old versions), here only mapped onto the character's values and compared with the live game.
#include "Vq/Ui/Char/UiChSummary.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Char/CharData.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstring>

namespace {

// Turns the stored bytes of a character summary into plain fields and back, and tells a caller
// whether the live game differs from them. ReadEntry checks the byte count and hands over to Read,
// which lets the mission codec unpack a CharSummary and then copies it field by field; Write makes
// the same mapping in reverse. Set compares first and stores only on a difference, so its result
// tells whether there is something new to write. The fields are public, so Write and GetEquipment
// check equipmentCount again before they index.
constexpr unsigned UI_CH_SUMMARY_LEGACY_BYTES = 8; // an appearance word and four unused bytes
constexpr unsigned UI_CH_SUMMARY_APPEARANCE_PROFESSION = 3;
constexpr uint32_t UI_CH_SUMMARY_MAP_KEEPS_NO_LOCATION = 0x400;

// The guild id travels as four little-endian words in the codec's form.
void ChSummaryGuildFromWords(const uint32_t words[4], uint8_t guild[UI_CH_SUMMARY_GUILD_BYTES]) {
    // Byte i sits in word i / 4 at bit 8 * (i % 4): byte 6 is bits 16 to 23 of words[1], so
    // 0x44332211 there gives 0x33.
    for (unsigned i = 0; i < UI_CH_SUMMARY_GUILD_BYTES; ++i)
        guild[i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
}

void ChSummaryGuildToWords(const uint8_t guild[UI_CH_SUMMARY_GUILD_BYTES], uint32_t words[4]) {
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
    // more would run into the sign bit.
    for (unsigned i = 0; i < 4; ++i)
        words[i] = (uint32_t)guild[4 * i] | (uint32_t)guild[4 * i + 1] << 8 |
                   (uint32_t)guild[4 * i + 2] << 16 | (uint32_t)guild[4 * i + 3] << 24;
}

bool ChSummaryItemsEqual(unsigned count, const UiChSummaryItem* a, const UiChSummaryItem* b) {
    // Compares by position, so the same items in another order count as different. A count of 0 is
    // equal without reading either array.
    for (unsigned i = 0; i < count; ++i) {
        if (a[i].itemId != b[i].itemId || a[i].colour != b[i].colour || a[i].extra != b[i].extra)
            return false;
    }
    return true;
}

} // namespace

UiChSummary::UiChSummary() {
    Init();
}

void UiChSummary::Init() {
    appearance = 0;
    chapter = UI_CH_SUMMARY_CHAPTER_DEFAULT;
    memset(guildHall, 0, sizeof(guildHall));
    equipmentCount = 0;
    memset(equipment, 0, sizeof(equipment));
    level = 0;
    map = 0;
    district = UI_CH_SUMMARY_DISTRICT_DEFAULT;
    pvp = 0;
    secondary = 0;
    flagA = flagB = flagC = flagD = 0;
}

// Clears less than Init: pvp, the flags and the equipment stay, so after a failed read the object
// is not the same as a new summary.
void UiChSummary::ResetInvalid() {
    appearance = 0;
    chapter = UI_CH_SUMMARY_CHAPTER_DEFAULT;
    level = 0;
    map = 0;
    secondary = 0;
    district = UI_CH_SUMMARY_DISTRICT_DEFAULT;
    memset(guildHall, 0, sizeof(guildHall));
}

bool UiChSummary::Read(unsigned bytes, const void* data, uint32_t* outdated) {
    ASSERT(outdated);
    ASSERT(data || !bytes);
    *outdated = 0;
    const uint8_t* p = (const uint8_t*)data;
    // The length is tested before p[0], so null data with 0 bytes is not dereferenced here. Any
    // 8-byte input is taken as the legacy form; a single nonzero byte goes on to the codec.
    if (bytes == UI_CH_SUMMARY_LEGACY_BYTES || (bytes == 1 && p[0] == 0)) {
        appearance = bytes == 1
                         ? 0
                         : (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        map = 0;
        district = UI_CH_SUMMARY_DISTRICT_DEFAULT;
        memset(guildHall, 0, sizeof(guildHall));
        return true;
    }
    // The codec logs why a record does not read.
    CharSummary record;
    uint32_t fromVersion3 = 0;
    // Unpacks into a local record, so a failure part way cannot leave the fields half filled.
    if (!MissionCliUnpackCharSummary(bytes, p, &record, &fromVersion3)) {
        ResetInvalid();
        return false;
    }
    // Why: every version below the newest went through the converter; the codec flags only version 3.
    *outdated = (uint32_t)p[0] | (uint32_t)p[1] << 8;
    *outdated = *outdated < CHAR_SUMMARY_VERSION ? 1 : 0;
    appearance = record.word0;
    chapter = record.kind;
    ChSummaryGuildFromWords(record.guildWords, guildHall);
    equipmentCount = record.count;
    // Copies all five slots whatever the count; GetEquipment uses equipmentCount to decide which
    // of them exist.
    for (unsigned i = 0; i < UI_CH_SUMMARY_MAX_EQUIPMENT; ++i)
        equipment[i] = {record.compositeIds[i], record.colours[i], record.thirdValues[i]};
    level = record.valueC;
    map = record.missionId;
    district = record.valueB;
    pvp = record.flagD;
    secondary = record.valueE;
    flagA = record.flagF;
    flagB = record.flagG;
    flagC = record.flagH;
    flagD = record.flagI;
    return true;
}

bool UiChSummary::ReadEntry(const GcCharacterEntry& entry, uint32_t* outdated) {
    // Why: the byte count comes from the account server; the summary never reads past its entry.
    if (entry.summaryBytes > sizeof(entry.summary)) {
        LogMsg(LOG_ERROR, "UiChSummary::ReadEntry: a summary of %u bytes is longer than its entry; not read",
               entry.summaryBytes);
        *outdated = 0;
        ResetInvalid();
        return false;
    }
    return Read(entry.summaryBytes, entry.summary, outdated);
}

void UiChSummary::Write(TArray<uint8_t>* out) const {
    ASSERT(out);
    // Zeroed first, so the slots past record.count stay zero in the record given to the codec.
    CharSummary record = {};
    record.word0 = appearance;
    record.kind = chapter;
    ChSummaryGuildToWords(guildHall, record.guildWords);
    // Why: the stored form has room for five entries; the fields are open to callers, so a larger count is
    // cut here instead of reaching the codec's assertion.
    record.count =
        equipmentCount < UI_CH_SUMMARY_MAX_EQUIPMENT ? equipmentCount : UI_CH_SUMMARY_MAX_EQUIPMENT;
    // Runs to the cut count, not to equipmentCount: with equipmentCount 7, five entries are copied
    // and the array is not overrun.
    for (unsigned i = 0; i < record.count; ++i) {
        record.compositeIds[i] = equipment[i].itemId;
        record.colours[i] = equipment[i].colour;
        record.thirdValues[i] = equipment[i].extra;
    }
    // These pairs must match those in Read; a field mapped to another member on one side only
    // would come back changed after a write and a read.
    record.valueC = level;
    record.missionId = map;
    record.valueB = district;
    record.flagD = pvp;
    record.valueE = secondary;
    record.flagF = flagA;
    record.flagG = flagB;
    record.flagH = flagC;
    record.flagI = flagD;
    MissionCliPackCharSummary(record, out);
}

bool UiChSummary::Set(const UiChSummaryGame& game) {
    unsigned count = game.equipmentCount;
    // Cut before the comparison, because both the item test and the memcpy below run over count
    // entries of a five-entry array.
    if (count > UI_CH_SUMMARY_MAX_EQUIPMENT) {
        LogMsg(LOG_ERROR, "UiChSummary::Set: %u equipment entries, more than %u; the first %u are kept",
               count, UI_CH_SUMMARY_MAX_EQUIPMENT, UI_CH_SUMMARY_MAX_EQUIPMENT);
        count = UI_CH_SUMMARY_MAX_EQUIPMENT;
    }
    // Without updateLocation the location counts as unchanged, so moving to another map does not
    // by itself make Set return true.
    const bool sameLocation =
        !game.updateLocation || (memcmp(guildHall, game.guildHall, sizeof(guildHall)) == 0 &&
                                 map == game.map && district == game.district);
    // The counts are compared before the items, so ChSummaryItemsEqual runs only when both sides
    // have the same number of entries.
    if (game.pvp == pvp && game.appearance == appearance && game.level == level && game.chapter == chapter &&
        game.secondary == secondary && sameLocation && game.flagB == flagB && game.flagC == flagC &&
        game.flagD == flagD && count == equipmentCount &&
        ChSummaryItemsEqual(count, game.equipment, equipment))
        return false;

    // The range test comes first, so the client data is looked up only for ids below MISSIONS; an
    // id outside the table is stored without a flag test.
    if (game.updateLocation && (game.map >= MISSIONS || !(ConstMissionGetClientData(game.map).flags &
                                                          UI_CH_SUMMARY_MAP_KEEPS_NO_LOCATION))) {
        memcpy(guildHall, game.guildHall, sizeof(guildHall));
        map = game.map;
        district = game.district;
    }
    appearance = game.appearance;
    chapter = game.pvp && game.chapter == 1 ? 0 : game.chapter;
    level = game.level;
    secondary = game.secondary;
    pvp = game.pvp;
    flagA = game.flagA;
    flagB = game.flagB;
    flagC = game.flagC;
    flagD = game.flagD;
    equipmentCount = count;
    // Clearing first removes old entries: going from five items to two leaves slots 2 to 4 zero.
    memset(equipment, 0, sizeof(equipment));
    memcpy(equipment, game.equipment, count * sizeof(equipment[0]));
    return true;
}

bool UiChSummary::GetEquipment(unsigned index, uint32_t* itemId, uint32_t* colour, uint32_t* extra) const {
    ASSERT(itemId && colour);
    // Both limits are needed because equipmentCount is a public field and may have been set above
    // the array size.
    const bool present = index < equipmentCount && index < UI_CH_SUMMARY_MAX_EQUIPMENT;
    *itemId = present ? equipment[index].itemId : 0;
    *colour = present ? equipment[index].colour : 0;
    if (extra) *extra = present ? equipment[index].extra : 0;
    return present;
}

uint32_t UiChSummary::PrimaryProfession() const {
    return CharDataAppearanceUnpack(UI_CH_SUMMARY_APPEARANCE_PROFESSION, appearance);
}

bool UiChSummary::InGuildHall() const {
    for (uint8_t b : guildHall) {
        if (b) return true;
    }
    return false;
}
