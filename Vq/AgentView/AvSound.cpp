// AvSound.cpp: the agent views' positional sounds: file tables, the model event table, the impact rate
// window and the crowd layer.
#include "Vq/AgentView/AvSound.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Vq/AgentView/AvTrigger.h"

#include <bit>
#include <cmath>

namespace {

constexpr unsigned SOUND_CLASSES = 16;
constexpr unsigned SOUND_TARGET_BITS = 10;   // 0x1 to 0x200
constexpr unsigned SOUND_IMPACT_CLASSES = 7; // 1 to 7 in the impact table

// The impact file of each sound class 1..7 against each target bit 0x1..0x200.
constexpr uint32_t SOUND_IMPACT_TABLE[SOUND_IMPACT_CLASSES][SOUND_TARGET_BITS] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};
constexpr uint32_t SOUND_CROWD_FILES[SOUND_CLASSES] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027};
constexpr uint32_t SOUND_DEFAULT_IMPACT_FILES[SOUND_CLASSES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 111858, 107746, 111859, 107738, 111861, 107742, 111860, 230194};
constexpr uint32_t SOUND_EFFECT_FILES[SOUND_EFFECTS] = {230194};

// Agent events by AvSoundPlayEvent's index, then a pair of the model's own impact events per target bit.
constexpr uint32_t SOUND_AGENT_EVENTS[AV_SOUND_AGENT_EVENTS] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                                                0x4FA575C2, 0x7F99CF5D, 0x3282286F};
constexpr uint32_t SOUND_MODEL_IMPACT_EVENTS[SOUND_TARGET_BITS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299}, {0x32F8E42D, 0x4C0EC2AB},
    {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43}, {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE},
    {0x300F55E9, 0x314AC299}, {0x4C0EC2AB, 0x32F8E42D}};
constexpr uint32_t SOUND_MODEL_IMPACT_FALLBACK = 0x371374D6;
constexpr uint32_t SOUND_FALLBACK_CLASS = 3; // the class-0 impact's table row when the model has none

// Armour rustle by kind (0, 1) for the bits 0x20, 0x2, 0x200, 0x40, the first set one choosing.
constexpr uint32_t SOUND_ARMOUR_BITS[4] = {0x20, 0x2, 0x200, 0x40};
constexpr uint32_t SOUND_ARMOUR_FILES[2][4] = {{230139, 230040, 230106, 230073},
                                               {230128, 230029, 230095, 230062}};

constexpr uint32_t SOUND_SCRIPT_FILE = 276806;
constexpr uint32_t SOUND_SCRIPT_KEY_A = 0x590BA63D, SOUND_SCRIPT_KEY_C = 0x590BC47E,
                   SOUND_SCRIPT_KEY_B_BIT = 0x590BC668;
constexpr uint32_t SOUND_BETWEEN_FILE = 301114, SOUND_BETWEEN_KEY = 0xF604410C;
constexpr float SOUND_BETWEEN_AT = 0.9f, SOUND_BETWEEN_LEAD = 0.22f;
constexpr int32_t SOUND_BETWEEN_MIN_MS = 100;
constexpr uint32_t SOUND_IMPACT_KEY_CRITICAL = 0xD2064289, SOUND_IMPACT_KEY_DOWN = 0xD204D98E;

// The impact rate window: four periods, the oldest first.
constexpr unsigned SOUND_RATE_PERIODS = 4;
constexpr float SOUND_RATE_PERIOD = 1.5f;
constexpr unsigned SOUND_RATE_CROWD = 16; // impacts in the window that may add the crowd
constexpr unsigned SOUND_CROWD_ODDS = 6;

struct SoundRateWindow {
    unsigned counts[SOUND_RATE_PERIODS] = {};
    unsigned oldest = 0;
    unsigned total = 0;
    double start = 0;
};

SoundRateWindow s_rate;
TArray<const wchar*> s_reusableFileArray; // one model event's files; empty between calls
const AvSoundObserver* s_observer = nullptr;

HSound SoundPlayPath(const wchar* path, uint32_t flags, const MathVec3& position, float value) {
    const float at[3] = {position.x, position.y, position.z};
    HSound sound = SndPlay3d(path, flags, at, value);
    if (s_observer) s_observer->play(path, flags, position, value);
    return sound;
}

HSound SoundPlayId(uint32_t fileId, uint32_t flags, const MathVec3& position, float value) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return SoundPlayPath(path, flags, position, value);
}

void SoundSetValue(HSound sound, uint32_t key, int32_t value) {
    if (!sound) return;
    SndSetScriptValue(sound, key, value);
    if (s_observer) s_observer->value(key, value);
}

// Fire and forget: the sound plays on without its handle. Why the detach: closing the handle of a script
// sound stops the script, and the scripts (impacts, the avoidance script, flights) would never be heard.
void SoundRelease(HSound sound) {
    if (!sound) return;
    SndDetach(sound);
    HandleClose(sound);
}

uint32_t SoundFlags(uint32_t extraFlag) {
    return extraFlag ? AV_SOUND_FLAGS_EXTRA : AV_SOUND_FLAGS;
}

uint32_t SoundScriptFlags(uint32_t extraFlag) {
    return extraFlag ? AV_SOUND_SCRIPT_FLAGS_EXTRA : AV_SOUND_SCRIPT_FLAGS;
}

// Counts one impact at time now; returns the impacts in the window, this one included.
unsigned SoundRateCount(double now) {
    SoundRateWindow& w = s_rate;
    // Why the check of now before the start: the agent view's clock starts again at 0 on a new map.
    if (now < w.start || now - w.start >= 2 * SOUND_RATE_PERIODS * SOUND_RATE_PERIOD) {
        w = SoundRateWindow{};
        w.start = now;
    }
    // Why the test of since: a clock that is not a number must not reach the conversion.
    const double since = now - w.start;
    unsigned n = since > 0 ? (unsigned)std::floor(since / SOUND_RATE_PERIOD) : 0;
    while (n >= SOUND_RATE_PERIODS) {
        w.start += SOUND_RATE_PERIOD;
        w.total -= w.counts[w.oldest];
        w.counts[w.oldest] = 0;
        w.oldest = (w.oldest + 1) % SOUND_RATE_PERIODS;
        --n;
    }
    ++w.counts[(w.oldest + n) % SOUND_RATE_PERIODS];
    return ++w.total;
}

// One set bit of targets, each equally likely.
uint32_t SoundPickTarget(uint32_t targets) {
    const unsigned k = (unsigned)std::popcount(targets);
    if (k > 1)
        for (unsigned clear = RandomUnsigned() % k; clear; --clear) targets &= targets - 1;
    return targets & (~targets + 1);
}

// Plays the model's file for event; false when it has none.
bool SoundPlayModelEvent(HModel model, uint32_t event, uint32_t flags, const MathVec3& position, float value,
                         HSound* sound) {
    const wchar* file = AvSoundPickModelFile(model, event);
    if (!file) return false;
    *sound = SoundPlayPath(file, flags, position, value);
    return true;
}

uint32_t s_footstepEvents[AV_SOUND_FOOTSTEP_EVENTS] = {}; // 0: none

} // namespace

void AvSoundStartup() {
    s_rate = SoundRateWindow{};
    s_rate.start = AvTriggerGetClock();
}

void AvSoundShutdown() {
    s_reusableFileArray.Trim(0);
    s_rate = SoundRateWindow{};
}

const wchar* AvSoundPickModelFile(HModel model, uint32_t event) {
    if (!model) return nullptr;
    if (s_reusableFileArray.Count()) ASSERT_TEXT("!s_reusableFileArray.Count()");
    ModelGetSoundFiles(model, event, &s_reusableFileArray);
    const unsigned count = s_reusableFileArray.Count();
    const wchar* file = nullptr;
    if (count == 1)
        file = s_reusableFileArray[0];
    else if (count > 1)
        file = s_reusableFileArray[RandomUnsigned() % count];
    s_reusableFileArray.Clear();
    return file;
}

void AvSoundPlayFootstep(HModel model, unsigned foot, uint32_t profession, uint32_t surface,
                         const MathVec3* position, uint32_t extraFlag) {
    // Why not an assertion: the surface type is the map file's.
    if (surface == 0) {
        LogMsg(LOG_ERROR, "AvSoundPlayFootstep: surface type 0 at %g,%g; no step sound", (double)position->x,
               (double)position->y);
        return;
    }
    if (profession == 0) profession = 2;
    const uint64_t index = (uint64_t)foot + 2ull * profession + 20ull * surface;
    if (index < 22 || index - 22 >= AV_SOUND_FOOTSTEP_EVENTS) return;
    const uint32_t event = s_footstepEvents[index - 22];
    const wchar* file = event ? AvSoundPickModelFile(model, event) : nullptr;
    if (file) SoundPlayPath(file, SoundFlags(extraFlag), *position, 0);
}

void AvSoundPlayArmour(unsigned kind, uint32_t armourBits, const MathVec3* position, uint32_t extraFlag) {
    const int quality = SndGetQuality();
    if (quality <= 0 || (!extraFlag && quality < 2) || kind > 1) return;
    for (unsigned i = 0; i < 4; ++i)
        if (armourBits & SOUND_ARMOUR_BITS[i]) {
            SoundPlayId(SOUND_ARMOUR_FILES[kind][i], SoundFlags(extraFlag), *position, 0);
            return;
        }
}

void AvSoundPlayImpact(HModel model, uint32_t soundClass, uint32_t targets, const MathVec3* position,
                       int32_t value, unsigned critical, unsigned down, uint32_t extraFlag) {
    // Why not an assertion: the target bits come from the armour's content flags.
    if (targets == 0) {
        LogMsg(LOG_ERROR, "AvSoundPlayImpact: class %u against no target bits; no sound", soundClass);
        return;
    }
    const float distanceValue = (float)value;
    const bool known = soundClass < SOUND_CLASSES;
    const unsigned impacts = SoundRateCount(AvTriggerGetClock());
    if (impacts >= SOUND_RATE_CROWD && known && SOUND_CROWD_FILES[soundClass] &&
        RandomUnsigned() % SOUND_CROWD_ODDS == 0)
        SoundPlayId(SOUND_CROWD_FILES[soundClass], AV_SOUND_FLAGS, *position, distanceValue);
    const uint32_t bit = SoundPickTarget(targets);
    const unsigned m = (unsigned)std::countr_zero(bit);
    const uint32_t flags = SoundScriptFlags(extraFlag);
    uint32_t fileId = 0;
    HSound sound = nullptr;
    bool played = false;
    if (soundClass != 0) {
        if (soundClass <= SOUND_IMPACT_CLASSES && m < SOUND_TARGET_BITS)
            fileId = SOUND_IMPACT_TABLE[soundClass - 1][m];
        else if (known)
            fileId = SOUND_DEFAULT_IMPACT_FILES[soundClass];
    } else {
        if (m < SOUND_TARGET_BITS)
            played = SoundPlayModelEvent(model, SOUND_MODEL_IMPACT_EVENTS[m][0], flags, *position,
                                         distanceValue, &sound) ||
                     SoundPlayModelEvent(model, SOUND_MODEL_IMPACT_EVENTS[m][1], flags, *position,
                                         distanceValue, &sound);
        if (!played)
            played = SoundPlayModelEvent(model, SOUND_MODEL_IMPACT_FALLBACK, flags, *position, distanceValue,
                                         &sound);
        if (!played && m < SOUND_TARGET_BITS) fileId = SOUND_IMPACT_TABLE[SOUND_FALLBACK_CLASS - 1][m];
    }
    if (!played && fileId) {
        sound = SoundPlayId(fileId, flags, *position, distanceValue);
        played = true;
    }
    if (!played) return;
    if (critical) SoundSetValue(sound, SOUND_IMPACT_KEY_CRITICAL, 1);
    if (down) SoundSetValue(sound, SOUND_IMPACT_KEY_DOWN, 1);
    SoundRelease(sound);
}

void AvSoundPlayFile(uint32_t fileId, const MathVec3* position, uint32_t extraFlag) {
    SoundRelease(SoundPlayId(fileId, SoundFlags(extraFlag), *position, 0));
}

void AvSoundPlayEffect(unsigned effect, const MathVec3* position, uint32_t extraFlag) {
    if (effect >= SOUND_EFFECTS) ASSERT_TEXT("effect < SOUND_EFFECTS");
    if (SOUND_EFFECT_FILES[effect])
        SoundRelease(SoundPlayId(SOUND_EFFECT_FILES[effect], SoundFlags(extraFlag), *position, 0));
}

HSound AvSoundPlayEvent(HModel model, unsigned eventIndex, const MathVec3* position, uint32_t extraFlag) {
    if (eventIndex >= AV_SOUND_AGENT_EVENTS) ASSERT_TEXT("eventIndex < AV_SOUND_AGENT_EVENTS");
    if (!model) return nullptr;
    HSound sound = nullptr;
    SoundPlayModelEvent(model, SOUND_AGENT_EVENTS[eventIndex], SoundFlags(extraFlag), *position, 0, &sound);
    return sound;
}

void AvSoundPlayScript(uint32_t a, uint32_t b, uint32_t c, const MathVec3* position, uint32_t extraFlag) {
    HSound sound = SoundPlayId(SOUND_SCRIPT_FILE, SoundScriptFlags(extraFlag), *position, 0);
    SoundSetValue(sound, SOUND_SCRIPT_KEY_A, (int32_t)a);
    SoundSetValue(sound, SOUND_SCRIPT_KEY_C, (int32_t)c);
    SoundSetValue(sound, SOUND_SCRIPT_KEY_B_BIT, b ? (int32_t)std::bit_width(b) - 1 : -1);
    SoundRelease(sound);
}

void AvSoundPlayBetween(float seconds, const MathVec3* a, const MathVec3* b, uint32_t extraFlag) {
    const MathVec3 at = {a->x + SOUND_BETWEEN_AT * (b->x - a->x), a->y + SOUND_BETWEEN_AT * (b->y - a->y),
                         a->z + SOUND_BETWEEN_AT * (b->z - a->z)};
    const double ms = ((double)seconds - SOUND_BETWEEN_LEAD) * 1000;
    // Why the upper bound: the flight time is the server's; a huge one must not overflow the script value.
    const int32_t length =
        ms > SOUND_BETWEEN_MIN_MS ? (int32_t)std::min(ms, (double)INT32_MAX) : SOUND_BETWEEN_MIN_MS;
    HSound sound = SoundPlayId(SOUND_BETWEEN_FILE, SoundScriptFlags(extraFlag), at, 0);
    SoundSetValue(sound, SOUND_BETWEEN_KEY, length);
    SoundRelease(sound);
}

uint32_t AvSoundClassOfItemType(uint32_t itemType) {
    switch (itemType) {
    case 3:
        return 9;
    case 4:
        return 12;
    case 5:
        return 13;
    case 6:
        return 8;
    case 7:
        return 10;
    case 8:
        return 14;
    case 11:
        return 11;
    case 13:
        return 10;
    default:
        return 3;
    }
}

void AvSoundSetFootstepEvents(const uint32_t events[AV_SOUND_FOOTSTEP_EVENTS]) {
    for (unsigned i = 0; i < AV_SOUND_FOOTSTEP_EVENTS; ++i) s_footstepEvents[i] = events ? events[i] : 0;
}

void AvSoundSetObserverForTest(const AvSoundObserver* observer) {
    s_observer = observer;
}
