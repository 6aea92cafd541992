// AvMusic.cpp: the danger reading, the battle flag and the music keys, and the music cues.
#include "Vq/AgentView/AvMusic.h"

#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvModules.h"

namespace {

// Filter masks of the reading: allies (allegiance 1 or 6 or a player's character) and foes (allegiance 3),
// both without the dead.
constexpr uint32_t MUSIC_MASK_ALLIES = 0x1F981, MUSIC_MASK_FOES = 0x1F808;
constexpr float MUSIC_READING_SECONDS = 1;
constexpr float MUSIC_FOE_RANGE = 2400, MUSIC_FOE_NEAR = 1200;
constexpr unsigned MUSIC_GLOW_FACTOR = 4, MUSIC_FAR_DIVISOR = 3;
// Equal to MUSIC_CALM_ALERT, so after startup no battle can begin until AvMusicNoteCombat has set
// the calm time back to 0.
constexpr float MUSIC_CALM_START = 30;
constexpr float MUSIC_CALM_ALERT = 30, MUSIC_CALM_LOW_DANGER = 5;
// The gap between the low and battle values keeps the flag steady: a danger of 0.3 neither starts
// a battle nor ends one by itself.
constexpr float MUSIC_LOW_DANGER = 0.1f, MUSIC_BATTLE_DANGER = 0.5f, MUSIC_HIGH_DANGER = 1.5f;
constexpr float MUSIC_CALLBACK_DANGER = 0.2f;
constexpr int32_t MUSIC_STATE_CALM = 0, MUSIC_STATE_BATTLE = 2;

// The cue class of each cue sequence.
constexpr struct {
    uint32_t hash;
    unsigned cueClass;
} MUSIC_CUE_HASHES[] = {{0x363540B9, 0}, {0x303BDCAA, 1}, {0x31939CBB, 2}, {0x43394F1D, 2},
                        {0x36B83630, 3}, {0x31D95054, 4}, {0xBD7C136B, 5}, {0x9D210D0E, 6}};

struct MusicCue {
    uint32_t key;
    float expiry; // on the cue clock
};

// Each class's cues, oldest first.
struct MusicCueClass {
    // Only the first count entries are valid. Each cue gets the same lifetime, so oldest first is
    // also the order of expiry.
    MusicCue cues[AV_MUSIC_CUES_PER_CLASS];
    unsigned count;
};

struct MusicState {
    float sinceReading = 0;
    // Holds its value between readings, so the battle tests and the callback may see a danger up
    // to about a second old.
    float danger = 0;
    bool battle = false;
    float calm = MUSIC_CALM_START;
    float cueClock = 0;
    MusicCueClass classes[AV_MUSIC_CUE_CLASSES] = {};
};

MusicState s_music;
bool s_musicStarted = false;

int32_t MusicStateValue() {
    return SndGetValue(SND_VALUE_MUSIC_A);
}

bool MusicCuesLive(int32_t state) {
    return state == 1 || state == 3;
}

// Needs index < count, as count is unsigned and would wrap from 0. Shifting the later cues down
// keeps the age order.
void MusicCueFreeAt(MusicCueClass* c, unsigned index) {
    for (unsigned i = index + 1; i < c->count; ++i) c->cues[i - 1] = c->cues[i];
    --c->count;
}

void MusicCuesClear() {
    for (MusicCueClass& c : s_music.classes) c.count = 0;
}

// The danger r = H / P and whether a counted foe glows.
void MusicRead(float* danger, bool* glow) {
    unsigned allies = 0, foes = 0;
    bool anyAlly = false;
    *glow = false;
    AvManagerForEach([&](IAgentView::CAgent* agent) {
        if (agent->m_type != AV_VIEW_CHAR) return;
        auto* view = static_cast<IAgentView::CChar*>(agent);
        // An unknown level counts as 0 and adds nothing to either sum.
        const unsigned level = view->m_dataVisible.level == AV_LEVEL_UNKNOWN ? 0 : view->m_dataVisible.level;
        unsigned weight;
        if ((view->m_viewFlags & AV_CHAR_ALLY) && view->Filter(MUSIC_MASK_ALLIES, &weight)) {
            anyAlly = true;
            allies += level;
        }
        if (!view->Filter(MUSIC_MASK_FOES, &weight)) return;
        const float distance = AvManagerGetCameraDistance(view->m_position);
        // Written as a negated test so that a NaN distance is rejected too.
        if (!(distance < MUSIC_FOE_RANGE)) return;
        unsigned h = level;
        if (view->m_viewFlags & AV_CHAR_GLOW) {
            h *= MUSIC_GLOW_FACTOR;
            *glow = true;
        }
        // Whole-number division: a glowing level 20 foe at 1,500 units gives 20 * 4 / 3 = 26, and
        // a plain level 2 foe there gives 0.
        if (distance > MUSIC_FOE_NEAR) h /= MUSIC_FAR_DIVISOR;
        foes += h;
    });
    // The divisor is never below 1, even with no allies. Allies totalling 40 levels against a foe
    // sum of 26 give 0.65, enough for battle.
    const unsigned p = anyAlly && allies >= 2 ? allies : 1;
    *danger = (float)foes / (float)p;
}

void MusicUpdateBattle() {
    MusicState& m = s_music;
    const bool alert = AvManagerAlertActive();
    if (m.battle) {
        // Without an alert, 30 s since the last noted combat ends the battle whatever the danger;
        // with one, it takes a danger of 0.1 or less and 5 s.
        if ((!alert && m.calm >= MUSIC_CALM_ALERT) ||
            (m.danger <= MUSIC_LOW_DANGER && m.calm >= MUSIC_CALM_LOW_DANGER))
            m.battle = false;
    } else if (alert && m.calm < MUSIC_CALM_ALERT && m.danger >= MUSIC_BATTLE_DANGER) {
        m.battle = true;
    }
}

} // namespace

void AvMusicStartup() {
    s_music = MusicState{};
    SndRegisterCallback(AvMusicCallback, AV_MUSIC_CALLBACK_KEY, nullptr);
    s_musicStarted = true;
}

void AvMusicShutdown() {
    // Makes a shutdown without a startup, or a second one, do nothing.
    if (!s_musicStarted) return;
    s_musicStarted = false;
    SndUnregisterCallback(AV_MUSIC_CALLBACK_KEY);
    s_music = MusicState{};
}

void AvMusicUpdate(float elapsed) {
    MusicState& m = s_music;
    bool glow = false;
    if (AvMapGetKind() != MISSION_MAP_OUTPOST) {
        m.sinceReading += elapsed;
        if (m.sinceReading >= MUSIC_READING_SECONDS) {
            m.sinceReading = 0;
            MusicRead(&m.danger, &glow);
        }
    } else {
        // Zero danger here stops new battles and lets a running one end after 5 s of calm.
        m.danger = 0;
    }
    m.calm += elapsed;
    // Runs after the reading and the calm time, so the flag is decided on this frame's values.
    MusicUpdateBattle();
    const int32_t state = MusicStateValue();
    // Music changes only between states 0 and 2. In any other state the flag can flip without a
    // request, which then waits until the state is 0 or 2 again.
    if (m.battle && state == MUSIC_STATE_CALM) {
        SndSetValue(AV_MUSIC_KEY_GLOW, 0);
        SndSetValue(AV_MUSIC_KEY_DANGER, 0);
        SndSetMusicParams(MUSIC_STATE_BATTLE, 0);
    } else if (!m.battle && state == MUSIC_STATE_BATTLE) {
        SndSetValue(AV_MUSIC_KEY_GLOW, glow ? 1 : 0);
        SndSetValue(AV_MUSIC_KEY_DANGER, m.danger >= MUSIC_HIGH_DANGER ? 1 : 0);
        SndSetMusicParams(MUSIC_STATE_CALM, 0);
    }
    SndSetValue(AV_MUSIC_KEY_BATTLE, m.battle ? 1 : 0);
    if (!MusicCuesLive(MusicStateValue())) {
        MusicCuesClear();
        return;
    }
    // Advances only while cues are live. Clearing cues need not reset it, since expiries are
    // relative to it.
    m.cueClock += elapsed;
    for (MusicCueClass& c : m.classes)
        while (c.count && c.cues[0].expiry <= m.cueClock) MusicCueFreeAt(&c, 0);
}

void AvMusicNoteCombat() {
    s_music.calm = 0;
}

void AvMusicAddCue(uint32_t key, const MathVec3* position, uint32_t eventHash) {
    if (!MusicCuesLive(MusicStateValue())) return;
    // One past the last class, meaning no sequence matched.
    unsigned cueClass = AV_MUSIC_CUE_CLASSES;
    for (const auto& row : MUSIC_CUE_HASHES)
        if (row.hash == eventHash) cueClass = row.cueClass;
    if (cueClass == AV_MUSIC_CUE_CLASSES) return;
    if (!(AvManagerGetCameraDistance(*position) <= AV_MUSIC_CUE_RANGE)) return;
    MusicCueClass& c = s_music.classes[cueClass];
    if (c.count == AV_MUSIC_CUES_PER_CLASS) MusicCueFreeAt(&c, 0);
    // Searches every class, so a key has one cue overall. It must precede the append, or it could
    // remove the new cue.
    AvMusicRemoveCue(key);
    c.cues[c.count++] = {key, s_music.cueClock + AV_MUSIC_CUE_SECONDS};
}

void AvMusicRemoveCue(uint32_t key) {
    for (MusicCueClass& c : s_music.classes)
        for (unsigned i = 0; i < c.count; ++i)
            if (c.cues[i].key == key) {
                MusicCueFreeAt(&c, i);
                return;
            }
}

void AvMusicCallback(void*) {
    MusicState& m = s_music;
    // Ends battle at a higher danger than MusicUpdateBattle does and without any calm time.
    if (m.battle && MusicStateValue() == MUSIC_STATE_BATTLE && m.danger <= MUSIC_CALLBACK_DANGER) {
        m.battle = false;
        SndSetMusicParams(MUSIC_STATE_CALM, 0);
    }
}

float AvMusicGetDanger() {
    return s_music.danger;
}

bool AvMusicInBattle() {
    return s_music.battle;
}

// cueClass must be below AV_MUSIC_CUE_CLASSES; slots of keys past the returned count are left
// unwritten.
unsigned AvMusicGetCues(unsigned cueClass, uint32_t keys[AV_MUSIC_CUES_PER_CLASS]) {
    const MusicCueClass& c = s_music.classes[cueClass];
    for (unsigned i = 0; i < c.count; ++i) keys[i] = c.cues[i].key;
    return c.count;
}
