// ConstText.h: the presentation side's constant tables: the text files of each language, the fonts with
// their character ranges, the text styles, the store's entries and categories, the licence documents per
// territory, membership of the download manifests, and the small content tables (feats, glows,
// non-player-character markers, streak classes, music parameters). The embedded texts, the protected-string
// bits, the manifests themselves and the manifest version are in Const.h.
//
// Rows the content supplies come from the table image (ConstLoadTables); until one is loaded they are the
// image's placeholder rows. Every record and string returned stays valid until the next load. Read-only
// after start-up; any thread. An index out of range is a caller's mistake: a fatal assertion.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Text/Text.h"

#include <cstdint>

constexpr unsigned CONST_TEXT_FILES = 99;     // text files of a language
constexpr unsigned CONST_FONTS = 200;         // `s_font` records
constexpr unsigned CONST_FONT_RANGES = 13;    // character ranges of a font
constexpr unsigned CONST_TEXT_STYLES = 15;    // `s_textStyle` records
constexpr unsigned CONST_STORE_ENTRIES = 101; // `s_store` records
constexpr unsigned CONST_EULAS = 7;           // licence documents, one per territory
constexpr unsigned CONST_EULA_VALUE = 25;     // the second field of every licence record
constexpr unsigned CONST_TXT_EMB_SLOTS = 11;  // embedded-text languages: 0 the default, 1..10 translations
constexpr unsigned CONST_FEATS = 13;
constexpr unsigned CONST_FEAT_TEXTS = 209;
constexpr unsigned CONST_GLOWS = 11;
constexpr unsigned CONST_NPC_BANGS = 8;
constexpr unsigned CONST_STREAK_CLASSES = 22;
constexpr unsigned CONST_MUSIC_PARAMS = 23;

// A file-id string (the archive path FileIdToPath writes), or null for "no file".
typedef const wchar* ConstFileIdStr;

// The language's 99 file-id strings (all null for languages 11..16); language < LANGUAGES.
const ConstFileIdStr* ConstTextGetFileIds(unsigned language);

// The slot of the embedded texts for the system's code-page group (OsGetCodePageGroup) and the user's
// language (OsGetUserLanguage): 1..10 where the pair selects a translation, else 0 (the default texts).
unsigned ConstTxtEmbGetSlot(unsigned codePageGroup, unsigned userLanguage);

// A character range [first, last) of the fonts' glyph files.
struct ConstFontRange {
    uint32_t first;
    uint32_t last;
};

struct ConstFont {
    uint32_t family;  // 0..8
    uint32_t variant; // 0..4
    uint32_t style;   // 0..7
    uint32_t flag;    // 0 or 1
    uint32_t size;
    uint32_t secondSize;
    int32_t value;                           // 0 or -1
    ConstFileIdStr files[CONST_FONT_RANGES]; // the glyph file of each range of ConstFontGetRanges, or null
};

const ConstFont* ConstFontGetData(unsigned font); // font < CONST_FONTS
const ConstFontRange* ConstFontGetRanges();       // the CONST_FONT_RANGES ranges, in the files' order

struct ConstTxtStyle {
    uint32_t style; // equal to its index
    uint32_t font;
    uint32_t flags;
    uint32_t red, green, blue;
    const wchar* name; // null for the styles without one
};

const ConstTxtStyle* ConstTxtStyleGetData(unsigned style); // style < CONST_TEXT_STYLES

struct ConstStoreEntry {
    uint32_t entry;
    uint8_t category; // 0 or 1
    uint8_t subKind;  // 1, 8, 9, 26 or 250
    uint32_t region;  // 0..6, compared with ConstStoreGetRegion
    uint32_t nameText;
    uint32_t secondText;
    uint32_t kind; // 0..3
    uint32_t thirdText;
    uint32_t iconFile;
    uint32_t secondFile;  // 0 = none
    uint32_t sharedFile;  // the same for every entry
    uint32_t furtherFile; // 0 = none
};

// One category: its first and last (inclusive) entries in the store index, which lists the entries sorted
// by category byte.
struct ConstStoreCategory {
    const ConstStoreEntry* const* first;
    const ConstStoreEntry* const* last;
};

const ConstStoreEntry* ConstStoreGetEntry(unsigned entry); // entry < CONST_STORE_ENTRIES
unsigned ConstStoreGetCategoryCount();                     // the distinct category bytes (1 or 2)
// Categories in ascending category order; category < ConstStoreGetCategoryCount().
const ConstStoreCategory* ConstStoreGetCategory(unsigned category);
// The store region of an account territory and interface language: 1, or 2..6 for territory 2.
unsigned ConstStoreGetRegion(unsigned territory, unsigned language);

struct ConstEula {
    uint32_t territory;                        // equal to its index
    uint32_t value;                            // CONST_EULA_VALUE
    ConstFileIdStr files[CONST_TXT_EMB_SLOTS]; // the document of each embedded-text language slot, or null
};

const ConstEula* ConstEulaGetData(unsigned territory); // territory < CONST_EULAS

// True when fileId is in manifest 0..2 (any other manifest is fatal). A search over the sorted list: the
// downloader's test of a file against a manifest.
bool ConstManifestContains(unsigned manifest, uint32_t fileId);

struct ConstFeat {
    uint32_t feat;
    uint32_t mission; // MISSIONS = none
    uint32_t nameText;
    uint32_t points; // 10, 50 or 100
};

struct ConstFeatText {
    uint32_t key;
    uint32_t texts[4]; // CONST_NO_TEXT = none
};

const ConstFeat* ConstFeatGetData(unsigned feat); // feat < CONST_FEATS
// The next feat text record with key, or null. Start with *cursor 0 and call until null.
const ConstFeatText* ConstFeatEnumByKey(uint32_t key, unsigned* cursor);

struct ConstGlow {
    uint32_t glow;   // equal to its index
    uint32_t colour; // red in bits 16-23, green 8-15, blue 0-7
};

const ConstGlow* ConstGlowGetData(unsigned glow); // glow < CONST_GLOWS

struct ConstNpcBang {
    uint32_t id;
    uint32_t files[3];
};

const ConstNpcBang* ConstNpcBangGetData(unsigned marker); // marker < CONST_NPC_BANGS

struct ConstStreakClass {
    uint32_t flags;  // 0 for class 0, else 0x80
    float width;     // 0.1..1.0
    uint32_t file;   // 0 = none
    uint32_t colour; // 0xAARRGGBB
};

const ConstStreakClass* ConstStreakGetClass(unsigned streakClass); // streakClass < CONST_STREAK_CLASSES
// Decodes a streak's three transform bytes into out[0] the angle in radians (a turn step is 2 pi / 100, a
// negative turn counts from 100 first), out[1] and out[2] the factors 1 + scale / 100.
void ConstStreakDecodeTransform(int8_t turn, int8_t scaleA, int8_t scaleB, float out[3]);

// The music parameter pair index (< CONST_MUSIC_PARAMS) for the sound engine.
void ConstMusicGetParams(unsigned index, uint32_t* key, uint32_t* value);
