// ConstContent.cpp: the small content tables: feats and their texts, glows, non-player-character markers,
// streak classes with the streak transform, and the music parameters.
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstTextLocal.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- Feats -------------------------------------------------------------------------------------------

constexpr uint32_t s_featPoints[] = {10, 50, 100};

// FeatRead fills the staged rows and FeatCommit copies them to s_feat, the rows the accessor hands
// out. A read refused halfway therefore leaves the live rows as they were. The other loaded tables
// here are paired in the same way.
ConstFeat s_featStaged[CONST_FEATS];
ConstFeat s_feat[CONST_FEATS];
ConstFeatText s_featTextStaged[CONST_FEAT_TEXTS];
ConstFeatText s_featText[CONST_FEAT_TEXTS];

// Only the exact values 10, 50 and 100 pass; a value between them, such as 60, is refused.
bool FeatPointsValid(uint32_t points) {
    for (uint32_t valid : s_featPoints)
        if (points == valid) return true;
    return false;
}

// Takes four words per record in the order FeatWritePlaceholder writes them, so a change to one
// needs the same change to the other and to the record size in s_contentTables.
bool FeatRead(ConstReader& reader) {
    for (unsigned i = 0; i < CONST_FEATS; ++i) {
        ConstFeat& feat = s_featStaged[i];
        feat.feat = reader.U32();
        feat.mission = reader.U32();
        feat.nameText = reader.U32();
        feat.points = reader.U32();
        // A refusal ends the read at once, so the later staged rows keep whatever they held
        // before.
        if (!FeatPointsValid(feat.points)) return ConstTextRefuse("feats", i, "points", feat.points);
        if (!ConstTextCheckFields(
                "feats", i,
                {{"mission", feat.mission, MISSIONS}, {"name text", feat.nameText, CONST_NO_TEXT}}))
            return false;
    }
    return true;
}

void FeatCommit() {
    for (unsigned i = 0; i < CONST_FEATS; ++i) s_feat[i] = s_featStaged[i];
}

void FeatWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_FEATS; ++i) {
        writer.U32(i);
        writer.U32(MISSIONS);
        writer.U32(CONST_NO_TEXT);
        // The points must be a listed value, here 10, because FeatRead would refuse a zero.
        writer.U32(s_featPoints[0]);
    }
}

// Records sorted by key (equal keys next to each other), as the enumeration's binary search needs.
bool FeatTextRead(ConstReader& reader) {
    for (unsigned i = 0; i < CONST_FEAT_TEXTS; ++i) {
        ConstFeatText& record = s_featTextStaged[i];
        record.key = reader.U32();
        for (uint32_t& text : record.texts) {
            text = reader.U32();
            if (!ConstTextIdValid(text)) return ConstTextRefuse("feat texts", i, "text", text);
        }
        // The test on i keeps the first record from looking at row -1. Keys 5, 5, 9 pass, while 5,
        // 9, 7 is refused at record 2.
        if (i && record.key < s_featTextStaged[i - 1].key)
            return ConstTextRefuse("feat texts", i, "key (below the one before)", record.key);
    }
    return true;
}

void FeatTextCommit() {
    for (unsigned i = 0; i < CONST_FEAT_TEXTS; ++i) s_featText[i] = s_featTextStaged[i];
}

void FeatTextWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_FEAT_TEXTS; ++i) {
        // With the same key in every row, the placeholder passes the order check in FeatTextRead.
        writer.U32(0);
        for (unsigned text = 0; text < 4; ++text) writer.U32(CONST_NO_TEXT);
    }
}

// ---- Glows -------------------------------------------------------------------------------------------

constexpr uint32_t GlowRgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

// Each row's first number equals its position, which is how ConstGlowGetData finds it. The
// assertion below checks the count but not the order, so a new row belongs at the end with the
// next number.
constexpr ConstGlow s_glow[] = {
    {0, GlowRgb(0, 94, 148)},    {1, GlowRgb(64, 148, 0)},  {2, GlowRgb(192, 0, 0)},
    {3, GlowRgb(0, 128, 0)},     {4, GlowRgb(128, 0, 128)}, {5, GlowRgb(0, 0, 192)},
    {6, GlowRgb(233, 135, 167)}, {7, GlowRgb(200, 200, 0)}, {8, GlowRgb(132, 142, 181)},
    {9, GlowRgb(140, 247, 247)}, {10, GlowRgb(96, 96, 0)},
};
static_assert(arrsize(s_glow) == CONST_GLOWS);

// ---- Non-player-character markers --------------------------------------------------------------------

ConstNpcBang s_npcBangStaged[CONST_NPC_BANGS];
ConstNpcBang s_npcBang[CONST_NPC_BANGS];

// Nothing is checked here: whatever id and file values the reader yields are staged, and the read
// reports success.
bool NpcBangRead(ConstReader& reader) {
    for (ConstNpcBang& marker : s_npcBangStaged) {
        marker.id = reader.U32();
        for (uint32_t& file : marker.files) file = reader.U32();
    }
    return true;
}

void NpcBangCommit() {
    for (unsigned i = 0; i < CONST_NPC_BANGS; ++i) s_npcBang[i] = s_npcBangStaged[i];
}

void NpcBangWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_NPC_BANGS; ++i) {
        writer.U32(i);
        for (unsigned file = 0; file < 3; ++file) writer.U32(0);
    }
}

// ---- Streaks -----------------------------------------------------------------------------------------

constexpr uint32_t STREAK_FLAGS = 0x80; // every class but class 0
constexpr float STREAK_WIDTH_MIN = 0.1f, STREAK_WIDTH_MAX = 1.0f;
// A full circle is split into 100 steps, so a turn of 25 is a quarter circle, about 1.571 radians.
constexpr float STREAK_TURN_STEP = 0.062831856f; // 2 pi / 100
constexpr float STREAK_SCALE_STEP = 0.01f;

ConstStreakClass s_streakStaged[CONST_STREAK_CLASSES];
ConstStreakClass s_streak[CONST_STREAK_CLASSES];

bool StreakRead(ConstReader& reader) {
    for (unsigned i = 0; i < CONST_STREAK_CLASSES; ++i) {
        ConstStreakClass& streak = s_streakStaged[i];
        streak.flags = reader.U32();
        streak.width = reader.F32();
        streak.file = reader.U32();
        streak.colour = reader.U32();
        // The flags must match exactly: 0 for class 0 and 0x80 for the rest. An additional bit is
        // refused as well.
        if (streak.flags != (i ? STREAK_FLAGS : 0))
            return ConstTextRefuse("streak classes", i, "flags", streak.flags);
        // Why written this way round: a NaN width fails both comparisons and is refused too.
        if (!(streak.width >= STREAK_WIDTH_MIN && streak.width <= STREAK_WIDTH_MAX)) {
            uint32_t bits;
            // The bits are copied because converting the float to an integer would lose the value:
            // a width of 0.05 would be reported as 0.
            memcpy(&bits, &streak.width, sizeof(bits));
            return ConstTextRefuse("streak classes", i, "width (float bits)", bits);
        }
    }
    return true;
}

void StreakCommit() {
    for (unsigned i = 0; i < CONST_STREAK_CLASSES; ++i) s_streak[i] = s_streakStaged[i];
}

void StreakWritePlaceholder(ConstWriter& writer) {
    for (unsigned i = 0; i < CONST_STREAK_CLASSES; ++i) {
        // These flags and the width below repeat what StreakRead demands; a zero width would be
        // refused as below the minimum.
        writer.U32(i ? STREAK_FLAGS : 0);
        writer.F32(STREAK_WIDTH_MAX);
        writer.U32(0);
        writer.U32(0);
    }
}

// ---- Music -------------------------------------------------------------------------------------------

struct MusicParam {
    uint32_t key;
    uint32_t value;
};
// Key and value pairs are held in image order and found by position, so the keys need be neither
// sorted nor distinct.
MusicParam s_musicStaged[CONST_MUSIC_PARAMS];
MusicParam s_music[CONST_MUSIC_PARAMS];

bool MusicRead(ConstReader& reader) {
    for (MusicParam& param : s_musicStaged) {
        param.key = reader.U32();
        param.value = reader.U32();
    }
    return true;
}

void MusicCommit() {
    for (unsigned i = 0; i < CONST_MUSIC_PARAMS; ++i) s_music[i] = s_musicStaged[i];
}

void MusicWritePlaceholder(ConstWriter& writer) {
    // Two words per record, key and value, hence the doubled count.
    for (unsigned i = 0; i < CONST_MUSIC_PARAMS * 2; ++i) writer.U32(0);
}

// Each row gives the chunk id, the name, the record count, the bytes per record and the three
// functions. The byte size must match what the read function takes: a feat text is one key and
// four texts, five words or 20 bytes.
const ConstTable s_contentTables[] = {
    {CONST_CHUNK_TEXT + 10, "feats", CONST_FEATS, 16, FeatRead, FeatCommit, FeatWritePlaceholder},
    {CONST_CHUNK_TEXT + 11, "feat texts", CONST_FEAT_TEXTS, 20, FeatTextRead, FeatTextCommit,
     FeatTextWritePlaceholder},
    {CONST_CHUNK_TEXT + 12, "npc markers", CONST_NPC_BANGS, 16, NpcBangRead, NpcBangCommit,
     NpcBangWritePlaceholder},
    {CONST_CHUNK_TEXT + 13, "streak classes", CONST_STREAK_CLASSES, 16, StreakRead, StreakCommit,
     StreakWritePlaceholder},
    {CONST_CHUNK_TEXT + 14, "music parameters", CONST_MUSIC_PARAMS, 8, MusicRead, MusicCommit,
     MusicWritePlaceholder},
};

// The first feat text whose key is not below key.
unsigned FeatTextLowerBound(uint32_t key) {
    // The search relies on the key order enforced by FeatTextRead. When every key is below the
    // wanted one, the result is CONST_FEAT_TEXTS, which the caller must test before indexing.
    const ConstFeatText* first =
        std::partition_point(s_featText, s_featText + CONST_FEAT_TEXTS,
                             [key](const ConstFeatText& text) { return text.key < key; });
    return (unsigned)(first - s_featText);
}

} // namespace

ConstTableList ConstContentTables() {
    return {s_contentTables, arrsize(s_contentTables)};
}

// The pointer refers to the live row, so a later FeatCommit changes the values behind it.
const ConstFeat* ConstFeatGetData(unsigned feat) {
    if (feat >= CONST_FEATS) ASSERT_TEXT("index < arrsize(s_featData)");
    // The static array starts out zeroed, so this call comes before a live row is handed out.
    ConstTextEnsurePlaceholder();
    return &s_feat[feat];
}

// Start with *cursor at 0 and pass the same key and cursor until null comes back. If key 7 sits in
// rows 3 and 4, the calls return row 3 (cursor 4), row 4 (cursor 5) and then null.
const ConstFeatText* ConstFeatEnumByKey(uint32_t key, unsigned* cursor) {
    ASSERT(cursor);
    ConstTextEnsurePlaceholder();
    // Zero means "not started". A hit leaves the cursor at 1 or more, so the search is not
    // repeated in mid-enumeration.
    if (!*cursor) *cursor = FeatTextLowerBound(key);
    // The bound is tested first, so the row past the end is not read. Because equal keys are
    // adjacent, the first different key ends the run.
    if (*cursor >= CONST_FEAT_TEXTS || s_featText[*cursor].key != key) return nullptr;
    return &s_featText[(*cursor)++];
}

// The glows are compiled in, so no placeholder call is needed here.
const ConstGlow* ConstGlowGetData(unsigned glow) {
    if (glow >= CONST_GLOWS) ASSERT_TEXT("index < arrsize(s_glow)");
    return &s_glow[glow];
}

const ConstNpcBang* ConstNpcBangGetData(unsigned marker) {
    if (marker >= CONST_NPC_BANGS) ASSERT_TEXT("index < arrsize(s_npcBang)");
    ConstTextEnsurePlaceholder();
    return &s_npcBang[marker];
}

const ConstStreakClass* ConstStreakGetClass(unsigned streakClass) {
    if (streakClass >= CONST_STREAK_CLASSES) ASSERT_TEXT("index < arrsize(s_streakClass)");
    ConstTextEnsurePlaceholder();
    return &s_streak[streakClass];
}

// Turns signed byte steps into radians and two scale factors around 1. A turn of -1 becomes 99,
// about 6.22 radians; a scale of 50 gives 1.5 and one of -100 gives 0.
void ConstStreakDecodeTransform(int8_t turn, int8_t scaleA, int8_t scaleB, float out[3]) {
    if (turn < 0) turn = (int8_t)(turn + 100);
    out[0] = turn * STREAK_TURN_STEP;
    out[1] = 1 + scaleA * STREAK_SCALE_STEP;
    out[2] = 1 + scaleB * STREAK_SCALE_STEP;
}

// Both results are written unconditionally, so neither pointer may be null.
void ConstMusicGetParams(unsigned index, uint32_t* key, uint32_t* value) {
    ASSERT(index < CONST_MUSIC_PARAMS);
    ConstTextEnsurePlaceholder();
    *key = s_music[index].key;
    *value = s_music[index].value;
}
