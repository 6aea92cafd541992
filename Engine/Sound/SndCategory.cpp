// SndCategory.cpp: the category and reverb preset files. Both are tuning data: a bad entry is logged and the
// rest of the file still applies.
#include "Engine/Sound/SndCategory.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Profile.h"
#include "Engine/Sound/Snd.h"

#include <cmath>
#include <memory>
#include <unordered_map>

// Baseline for ReadPreset: a preset section needs only the keys in which it differs from this
// record.
const SndReverbPreset SND_REVERB_DEFAULT = {
    -1000, -100, 0, 0.0f, 1.49f, 0.83f, 1.0f, -2602, 0.007f, {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f,
    200,   0.011f, {1.0f, 0.0f, 0.0f}, 0.0f, -5.0f};

namespace {

// Owns the categories. The unique_ptr keeps each category's address fixed while the map grows, so
// a returned pointer lasts until SndCategoryDestroyAll.
std::unordered_map<uint32_t, std::unique_ptr<CSndCategory>> s_categories;
std::vector<SndReverbPreset> s_presets;
// True once a loaded section has Solo set; UpdateLimit then gives categories without solo a limit
// of 0. SndCategoryDestroyAll clears it.
bool s_anySolo = false;
bool s_categoryFileFailed = false;

void UpdateLimit(CSndCategory* c) {
    if ((s_anySolo && !c->solo) || c->mute) {
        c->limit = 0;
        return;
    }
    const float n = float(c->minSounds) + float(c->maxSounds - c->minSounds) * SndGetLoadFactor();
    const int32_t rounded = int32_t(std::lround(n));
    // A change of one is ignored, so a load factor hovering around a rounding point does not make
    // the limit flicker. From a limit of 8, a result of 7 leaves 8, while 6 is taken over.
    if (std::abs(rounded - c->limit) > 1)
        c->limit = rounded;
}

void LogLoadFailure(const char* what, const wchar* path) {
    FileNameRec name;
    FileNameRecInit(&name, path);
    LogMsg(LOG_ERROR, u"Sound: Failed to load %S init file %s", what, name.name);
}

// The caller owns the returned profile and must close it; on failure the handle is already closed
// and null comes back.
HProfile LoadProfile(const wchar* path) {
    HProfile profile = ProfileCreate();
    if (ProfileLoad(profile, path))
        return profile;
    HandleClose(profile);
    return nullptr;
}

// A value that indexes a table: outside 0..max it reads as 0.
int32_t ReadIndex(HProfile profile, const wchar* section, const wchar* key, int32_t max) {
    const int32_t value = ProfileGetInt(profile, section, key, 0, 0);
    if (value >= 0 && value <= max)
        return value;
    LogMsg(LOG_ERROR, u"Sound: Category '%s' %s %d is out of range 0-%d, using 0", section, key, value, max);
    return 0;
}

void LoadCategory(HProfile profile, const wchar* section) {
    // Seven characters and the terminator fill name, and SndNameToId uses no more than seven
    // letters.
    if (StrLen(section) > 7) {
        LogMsg(LOG_ERROR, u"Sound: Category name '%s' is longer than seven characters", section);
        return;
    }
    char name[8] = {};
    // A non-ASCII character becomes '?', which SndNameToId skips, so it does not count towards the
    // id.
    for (unsigned i = 0; section[i]; ++i)
        name[i] = section[i] < 0x80 ? char(section[i]) : '?';
    CSndCategory* c = SndCategoryGetOrCreate(SndNameToId(name));
    c->volume = ProfileGetInt(profile, section, u"Volume", 0, 0);
    c->effects = ProfileGetInt(profile, section, u"Effects", -10000, 0);
    c->minSounds = ProfileGetInt(profile, section, u"MinSounds", 4, 0);
    c->maxSounds = ProfileGetInt(profile, section, u"MaxSounds", 8, 0);
    c->soundType = ReadIndex(profile, section, u"SoundType", 4);
    c->mode3d = ReadIndex(profile, section, u"3DMode", 2);
    c->solo = ProfileGetInt(profile, section, u"Solo", 0, 0);
    c->mute = ProfileGetInt(profile, section, u"Mute", 0, 0);
    // Start from the maximum, so that UpdateLimit compares against this section's values and not a
    // limit left from before. UpdateLimit treats this category alone; those read before the first
    // solo section follow at the next SndCategoryUpdateLimits.
    c->limit = c->maxSounds;
    if (c->solo)
        s_anySolo = true;
    std::copy(name, name + 8, c->name);
    UpdateLimit(c);
}

SndReverbPreset ReadPreset(HProfile profile, const wchar* section) {
    const SndReverbPreset& d = SND_REVERB_DEFAULT;
    auto i = [&](const wchar* key, int32_t def) { return ProfileGetInt(profile, section, key, def, 0); };
    auto f = [&](const wchar* key, float def, unsigned index = 0) {
        return ProfileGetFloat(profile, section, key, def, index);
    };
    SndReverbPreset p = d;
    p.room = i(u"RoomEffect", d.room);
    p.roomHF = i(u"RoomEffectHF", d.roomHF);
    p.roomLF = i(u"RoomEffectLF", d.roomLF);
    p.roomRolloffFactor = f(u"RoomRolloffFactor", d.roomRolloffFactor);
    p.decayTime = f(u"DecayTime", d.decayTime);
    p.decayHFRatio = f(u"DecayHFRatio", d.decayHFRatio);
    p.decayLFRatio = f(u"DecayLFRatio", d.decayLFRatio);
    p.reflections = i(u"Reflections", d.reflections);
    p.reflectionsDelay = f(u"ReflectionsDelay", d.reflectionsDelay);
    // Each pan vector is one key with three indexed values, and each component has its own
    // default.
    for (unsigned k = 0; k < 3; ++k) {
        p.reflectionsPan[k] = f(u"ReflectionsPan", d.reflectionsPan[k], k);
        p.reverbPan[k] = f(u"ReverbPan", d.reverbPan[k], k);
    }
    p.echoTime = f(u"EchoTime", d.echoTime);
    p.echoDepth = f(u"EchoDepth", d.echoDepth);
    p.modulationTime = f(u"ModulationTime", d.modulationTime);
    p.modulationDepth = f(u"ModulationDepth", d.modulationDepth);
    p.reverb = i(u"Reverb", d.reverb);
    p.reverbDelay = f(u"ReverbDelay", d.reverbDelay);
    p.environmentDiffusion = f(u"EnvironmentDiffusion", d.environmentDiffusion);
    p.airAbsorptionHF = f(u"AirAbsorptionHF", d.airAbsorptionHF);
    return p;
}

} // namespace

// Packs up to seven lower-case letters into a base-23 number, first letter lowest, and skips other
// characters. "asio" gives 0 + 17*23 + 8*529 + 13*12167 = 162794, so the id is 0x30027BEA, the
// same as SND_VALUE_ASIO. Seven digits stay below 23^7, so the sum with the base still fits 32
// bits.
uint32_t SndNameToId(const char* name) {
    // 26 letters share 23 digits: j and k, q and v, x and z are equal here, and a is 0, so a
    // trailing a changes nothing. Names that differ only in these ways get the same id and thus
    // the same category.
    static constexpr uint8_t DIGIT[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};
    uint32_t value = 0;
    uint32_t scale = 1;
    unsigned used = 0;
    for (const char* p = name; *p && used < 7; ++p) {
        if (*p < 'a' || *p > 'z')
            continue;
        value += DIGIT[*p - 'a'] * scale;
        scale *= 23;
        ++used;
    }
    return 0x30000000u + value;
}

void SndLoadCategories(const wchar* path) {
    LogMsg(LOG_DEBUG, "SndLoadCategories(%u)", path ? ExtractArchiveFileId(path, nullptr) : 0);
    s_categoryFileFailed = false;
    if (!path || !*path) {
        // From here on SndCategoryGetOrCreate gives new categories the fallback limits; existing
        // ones keep theirs.
        s_categoryFileFailed = true;
        return;
    }
    HProfile profile = LoadProfile(path);
    if (!profile) {
        LogLoadFailure("category", path);
        s_categoryFileFailed = true;
        return;
    }
    HProfSectionEnum sections = ProfSectionEnumCreate(profile);
    while (const wchar* section = ProfSectionEnumNext(sections))
        LoadCategory(profile, section);
    HandleClose(sections);
    HandleClose(profile);
}

// Appends one preset per section, in file order, to those already loaded. A failed load returns 0
// and leaves the table as it was.
int SndLoadReverbPresets(const wchar* path) {
    LogMsg(LOG_DEBUG, "SndLoadReverbPresets(%u)", path ? ExtractArchiveFileId(path, nullptr) : 0);
    if (!path)
        return 0;
    HProfile profile = LoadProfile(path);
    if (!profile) {
        LogLoadFailure("eax", path);
        return 0;
    }
    HProfSectionEnum sections = ProfSectionEnumCreate(profile);
    while (const wchar* section = ProfSectionEnumNext(sections))
        s_presets.push_back(ReadPreset(profile, section));
    HandleClose(sections);
    HandleClose(profile);
    return !s_presets.empty();
}

// Never returns null. The fallback range of 4 to 12 starts with a limit of 8, its middle.
CSndCategory* SndCategoryGetOrCreate(uint32_t id) {
    auto& slot = s_categories[id];
    if (!slot) {
        slot = std::make_unique<CSndCategory>();
        slot->id = id;
        if (s_categoryFileFailed) {
            slot->minSounds = 4;
            slot->limit = 8;
            slot->maxSounds = 12;
        }
    }
    return slot.get();
}

// An unknown id does not get an entry of its own: it shares the default category, which is created
// on first need.
CSndCategory* SndCategoryFind(uint32_t id) {
    auto it = s_categories.find(id);
    return it != s_categories.end() ? it->second.get() : SndCategoryGetOrCreate(SND_CATEGORY_DEFAULT);
}

// Applies the current load factor and solo state to every category.
void SndCategoryUpdateLimits() {
    for (auto& [id, c] : s_categories)
        UpdateLimit(c.get());
}

// Frees the categories, so pointers from SndCategoryGetOrCreate and SndCategoryFind must not be
// used afterwards.
void SndCategoryDestroyAll() {
    s_categories.clear();
    s_anySolo = false;
}

// Refers to the live table: a later load can move its elements, and SndReverbFreePresets empties
// it.
const std::vector<SndReverbPreset>& SndGetReverbPresets() {
    return s_presets;
}

void SndReverbFreePresets() {
    s_presets.clear();
}
