// UiChSummary.h: the character summary, the short description kept with each character on the account
// server (looks, equipment with dyes, level, professions, campaign, where it was last, PvP): its decoded
// form, reading the stored bytes of any version, comparing with the live game and writing. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Mission/Cli/MissionCliSummary.h"

#include <cstdint>

struct GcCharacterEntry;

constexpr unsigned UI_CH_SUMMARY_MAX_BYTES = 64;                           // what a list entry carries
constexpr unsigned UI_CH_SUMMARY_MAX_EQUIPMENT = CHAR_SUMMARY_MAX_ENTRIES; // 5
constexpr unsigned UI_CH_SUMMARY_GUILD_BYTES = 16;
constexpr uint32_t UI_CH_SUMMARY_DISTRICT_DEFAULT = 0x6E657762; // the district of a new summary
constexpr uint32_t UI_CH_SUMMARY_CHAPTER_DEFAULT = 1;
constexpr unsigned UI_CH_SUMMARY_PROFESSION_NONE = 11; // what the screens show for no profession

// One equipment entry: the composite item id, its dye colour and the extra value.
struct UiChSummaryItem {
    uint32_t itemId;
    uint32_t colour;
    uint32_t extra;
};

// The live values of the character in play, for UiChSummary::Set.
struct UiChSummaryGame {
    uint32_t pvp;
    uint32_t updateLocation; // nonzero: map, district and guild hall take part and may be stored
    uint32_t map;
    uint32_t district;
    uint8_t guildHall[UI_CH_SUMMARY_GUILD_BYTES]; // all zero when not in a guild hall
    uint32_t appearance;
    uint32_t chapter;
    uint32_t equipmentCount; // at most UI_CH_SUMMARY_MAX_EQUIPMENT; more are dropped with an Error line
    UiChSummaryItem equipment[UI_CH_SUMMARY_MAX_EQUIPMENT];
    uint32_t secondary;
    uint32_t level;
    uint32_t flagA;
    uint32_t flagB;
    uint32_t flagC;
    uint32_t flagD;
};

// The decoded summary. Its fields are the character's values; equipmentCount never exceeds
// UI_CH_SUMMARY_MAX_EQUIPMENT. Writing keeps each value's low bits only (map, item id and colour 16 bits,
// extra 8, chapter and secondary profession 4, level 5, the flags 1).
class UiChSummary {
public:
    UiChSummary(); // a new summary (see Init)

    // Makes a new summary: every field zero except chapter (1) and district (the default); no equipment.
    void Init();

    // Reads bytes of a stored summary of any version (older ones converted and *outdated set to 1; else 0).
    // Also takes a legacy 8-byte summary (the appearance word only) and one zero byte (an empty summary):
    // both valid with map, district and guild hall reset and the other fields kept. Returns true when valid;
    // else false with an Error line and appearance, chapter, level, map, secondary profession, district and
    // guild hall reset (the rest kept). data may be null only with bytes 0. outdated is required.
    bool Read(unsigned bytes, const void* data, uint32_t* outdated);
    // Read of a character-list entry's summary; an entry whose byte count runs past its 64 bytes is invalid.
    bool ReadEntry(const GcCharacterEntry& entry, uint32_t* outdated);

    // Appends the stored form (the newest version, 37 + 5 x equipmentCount bytes) to out; the reserved bits
    // and bytes are zero.
    void Write(TArray<uint8_t>* out) const;

    // Takes the live values: false (nothing changes) when they equal the summary's (flag A left out of the
    // test; location only with updateLocation); else stores them and returns true. A location on a map that
    // keeps no location (client data flag 0x400) is never stored; a PvP character of chapter 1 stores 0.
    bool Set(const UiChSummaryGame& game);

    // Equipment entry index: true; false with all outputs zero past the last entry. itemId and colour are
    // required, extra may be null.
    bool GetEquipment(unsigned index, uint32_t* itemId, uint32_t* colour, uint32_t* extra) const;
    // The primary profession: the appearance word's profession field.
    uint32_t PrimaryProfession() const;
    // Whether any byte of the guild hall id is nonzero.
    bool InGuildHall() const;

    uint32_t appearance;
    uint32_t chapter;
    uint8_t guildHall[UI_CH_SUMMARY_GUILD_BYTES];
    uint32_t equipmentCount;
    UiChSummaryItem equipment[UI_CH_SUMMARY_MAX_EQUIPMENT];
    uint32_t level;
    uint32_t map;
    uint32_t district;
    uint32_t pvp;
    uint32_t secondary;
    uint32_t flagA;
    uint32_t flagB;
    uint32_t flagC;
    uint32_t flagD;

private:
    void ResetInvalid();
};
