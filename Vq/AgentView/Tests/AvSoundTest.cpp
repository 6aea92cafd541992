// AvSoundTest.cpp: the agent views' sounds as the sound engine is asked for them (files, flags, positions,
// values and script values): the impact table and the model's own impact events, the crowd layer of the rate
// window, the even choice among target bits, armour rustle by quality, scripts and flight sounds; and the
// battle music: the danger reading, the battle flag and its keys, the engine's callback and the music cues.
#include "Vq/AgentView/AvSound.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/Tests/SndScriptTestSupport.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/AgentView/AvMusic.h"
#include "Vq/AgentView/AvTrigger.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <map>
#include <string>
#include <vector>

using IAgentView::CChar;

namespace {

struct SoundTestPlay {
    std::u16string file;
    uint32_t flags;
    MathVec3 position;
    float value;
    std::map<uint32_t, int32_t> values; // the script values set on it
};

std::vector<SoundTestPlay> s_soundPlays;

const AvSoundObserver SOUND_TEST_OBSERVER = {
    [](const wchar* file, uint32_t flags, const MathVec3& position, float value) {
        s_soundPlays.push_back({file, flags, position, value, {}});
    },
    [](uint32_t key, int32_t value) {
        ASSERT_FALSE(s_soundPlays.empty());
        s_soundPlays.back().values[key] = value;
    }};

std::u16string SoundTestPath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

constexpr MathVec3 SOUND_TEST_AT = {10, 20, 0};
constexpr uint32_t SOUND_TEST_MODEL_FILE = 700301;

class AvSoundTest : public AvTestScene, protected AvErrorLines {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        s_soundPlays.clear();
        s_errors.clear();
        LogAddHandler(RecordError);
        AvSoundSetObserverForTest(&SOUND_TEST_OBSERVER);
        RandomSeed(1234, 5678);
        m_quality = SndGetQuality();
    }
    void TearDown() override {
        SndSetQuality(m_quality);
        AvSoundSetObserverForTest(nullptr);
        LogRemoveHandler(RecordError);
        for (HModel model : m_models) HandleClose(model);
        AvTestScene::TearDown();
    }

    // A model whose sound list gives each event the files (archive ids) paired with it.
    HModel MakeSoundModel(const std::vector<std::pair<uint32_t, uint32_t>>& eventFiles) {
        MdlDesc desc;
        for (const auto& [event, file] : eventFiles) {
            MdlDescSound sound;
            sound.key = event;
            sound.file = (uint32_t)desc.soundNames.size();
            desc.soundNames.push_back(SoundTestPath(file));
            desc.soundRecords.push_back(sound);
        }
        const uint32_t fileId = SOUND_TEST_MODEL_FILE + (uint32_t)m_models.size();
        const std::vector<uint8_t> bytes = MdlWriteFile(desc);
        HFile out = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, bytes.data(), (unsigned)bytes.size());
        HandleClose(out);
        const MathVec3 origin = {0, 0, 0};
        m_models.push_back(
            ModelCreate(ExeTestIdPath(fileId).c_str(), &origin, MODEL_CREATE_NO_SOUNDS, nullptr));
        return m_models.back();
    }
    // The files of the sounds played since the last call, as archive ids.
    static std::vector<uint32_t> TakeFiles() {
        std::vector<uint32_t> files;
        for (const SoundTestPlay& play : s_soundPlays)
            files.push_back(ExtractArchiveFileId(play.file.c_str(), nullptr));
        s_soundPlays.clear();
        return files;
    }
    static void Impact(uint32_t soundClass, uint32_t targets, HModel model = nullptr) {
        AvSoundPlayImpact(model, soundClass, targets, &SOUND_TEST_AT, 0, 0, 0, 0);
    }

    std::vector<HModel> m_models;
    int m_quality = 0;
};

TEST_F(AvSoundTest, ImpactFilesByClassAndTargetAndTheModelsOwnEvents) {
    const struct {
        uint32_t soundClass, targets, file; // 0: nothing plays
    } cases[] = {
        {1, 0x1, 79815},  {1, 0x8, 79828},   {7, 0x200, 79085}, {4, 0x10, 175272}, {3, 0x20, 111856},
        {8, 0x4, 111858}, {15, 0x1, 230194}, {16, 0x1, 0},      {3, 0x400, 0},     {9, 0x800, 107746},
        {0, 0x1, 78959},  {0, 0x8, 78986}, // a class-0 impact without a model: the table's class 3
    };
    for (const auto& c : cases) {
        Impact(c.soundClass, c.targets);
        const std::vector<uint32_t> expected =
            c.file ? std::vector<uint32_t>{c.file} : std::vector<uint32_t>{};
        EXPECT_EQ(TakeFiles(), expected) << "class " << c.soundClass << " targets " << c.targets;
    }

    // Class 0 asks the model: the bit's first event, else its second, else the general impact event, else
    // the table's class 3 (target bit 0x2: events 0x34BCBF43, 0x33D97C67).
    const struct {
        std::vector<std::pair<uint32_t, uint32_t>> sounds;
        uint32_t file;
    } model[] = {{{{0x34BCBF43, 900001}, {0x33D97C67, 900002}, {0x371374D6, 900003}}, 900001},
                 {{{0x33D97C67, 900002}, {0x371374D6, 900003}}, 900002},
                 {{{0x371374D6, 900003}, {0x301369CE, 900004}}, 900003}, // 0x301369CE belongs to bit 0x1
                 {{{0x301369CE, 900004}}, 78970}};
    for (const auto& c : model) {
        Impact(0, 0x2, MakeSoundModel(c.sounds));
        EXPECT_EQ(TakeFiles(), std::vector<uint32_t>{c.file}) << c.file;
    }
}

TEST_F(AvSoundTest, ImpactFlagsAndScriptValues) {
    AvSoundPlayImpact(nullptr, 1, 0x1, &SOUND_TEST_AT, 2000, 1, 0, 0);
    AvSoundPlayImpact(nullptr, 1, 0x1, &SOUND_TEST_AT, 0, 0, 1, AV_CHAR_FOCUS);
    AvSoundPlayImpact(nullptr, 1, 0x1, &SOUND_TEST_AT, 0, 0, 0, 0);
    ASSERT_EQ(s_soundPlays.size(), 3u);
    EXPECT_EQ(s_soundPlays[0].flags, 0x1u);
    EXPECT_EQ(s_soundPlays[0].value, 2000);
    EXPECT_EQ(s_soundPlays[0].position.y, SOUND_TEST_AT.y);
    EXPECT_EQ(s_soundPlays[0].values, (std::map<uint32_t, int32_t>{{0xD2064289, 1}}));
    EXPECT_EQ(s_soundPlays[1].flags, 0x2001u);
    EXPECT_EQ(s_soundPlays[1].values, (std::map<uint32_t, int32_t>{{0xD204D98E, 1}}));
    EXPECT_TRUE(s_soundPlays[2].values.empty());

    // Targets from the content that name no bit: an Error line, no sound, and the window keeps no count.
    Impact(1, 0);
    EXPECT_EQ(s_soundPlays.size(), 3u);
    unsigned errors = 0;
    for (const std::string& line : s_errors) errors += line.rfind("AvSoundPlayImpact", 0) == 0;
    EXPECT_EQ(errors, 1u);
}

TEST_F(AvSoundTest, TwoTargetBitsAreChosenEquallyOften) {
    unsigned eight = 0, twenty = 0;
    for (unsigned i = 0; i < 600; ++i) {
        Impact(1, 0x28); // class 1 has no crowd sound
        for (uint32_t file : TakeFiles()) {
            eight += file == 79828;
            twenty += file == 89729;
        }
    }
    EXPECT_EQ(eight + twenty, 600u);
    EXPECT_GT(eight, 240u);
    EXPECT_GT(twenty, 240u);
}

TEST_F(AvSoundTest, TheSixteenthImpactInSixSecondsMayAddTheCrowd) {
    // Class 2's crowd is 78952. Each round starts on an empty window: 12 quiet seconds empty it.
    const struct {
        float last;    // seconds after the first 15 impacts
        bool crowdMay; // the 16th is still in the same window of four periods
    } cases[] = {{0, true}, {5.9f, true}, {6.05f, false}, {11.9f, false}};
    for (const auto& c : cases) {
        unsigned crowds = 0, early = 0;
        for (unsigned round = 0; round < 120; ++round) {
            AvTriggerAdvance(12);
            for (unsigned i = 0; i < 15; ++i) Impact(2, 0x1);
            for (uint32_t file : TakeFiles()) early += file == 78952;
            AvTriggerAdvance(c.last);
            Impact(2, 0x1);
            for (uint32_t file : TakeFiles()) crowds += file == 78952;
        }
        EXPECT_EQ(early, 0u) << c.last;
        if (c.crowdMay) {
            EXPECT_GT(crowds, 8u) << c.last; // one in six of 120
            EXPECT_LT(crowds, 40u) << c.last;
        } else {
            EXPECT_EQ(crowds, 0u) << c.last;
        }
    }
    // Sixteen impacts in the same window but more than 12 s after the window's start: a new window.
    AvTriggerAdvance(12);
    for (unsigned i = 0; i < 10; ++i) Impact(2, 0x1);
    AvTriggerAdvance(12);
    unsigned crowds = 0;
    for (unsigned i = 0; i < 15; ++i) Impact(2, 0x1);
    for (uint32_t file : TakeFiles()) crowds += file == 78952;
    EXPECT_EQ(crowds, 0u);
}

TEST_F(AvSoundTest, FootstepsByFootProfessionAndSurface) {
    // Event 0x5000 + index names file 900000 + index in the model's list.
    uint32_t events[AV_SOUND_FOOTSTEP_EVENTS];
    std::vector<std::pair<uint32_t, uint32_t>> sounds;
    for (unsigned i = 0; i < AV_SOUND_FOOTSTEP_EVENTS; ++i) {
        events[i] = 0x5000 + i;
        sounds.push_back({0x5000 + i, 900000 + i});
    }
    AvSoundSetFootstepEvents(events);
    HModel model = MakeSoundModel(sounds);
    const struct {
        unsigned foot;
        uint32_t profession, surface, file; // 0: nothing
    } cases[] = {{1, 10, 12, 900239}, {0, 1, 1, 900000}, {1, 1, 1, 900001}, {0, 0, 1, 900002},
                 {0, 2, 1, 900002},   {0, 1, 13, 0},     {1, 10, 13, 0},    {0, 11, 12, 0}};
    for (const auto& c : cases) {
        AvSoundPlayFootstep(model, c.foot, c.profession, c.surface, &SOUND_TEST_AT, 0);
        const std::vector<uint32_t> expected =
            c.file ? std::vector<uint32_t>{c.file} : std::vector<uint32_t>{};
        EXPECT_EQ(TakeFiles(), expected) << c.foot << " " << c.profession << " " << c.surface;
    }
    AvSoundPlayFootstep(model, 0, 1, 1, &SOUND_TEST_AT, AV_CHAR_FOCUS);
    ASSERT_EQ(s_soundPlays.size(), 1u);
    EXPECT_EQ(s_soundPlays[0].flags, 0x2041u);
    s_soundPlays.clear();

    // Surface 0 from the map: an Error line and no sound; no table: no step sounds.
    AvSoundPlayFootstep(model, 0, 1, 0, &SOUND_TEST_AT, 0);
    EXPECT_TRUE(s_soundPlays.empty());
    ASSERT_FALSE(s_errors.empty());
    EXPECT_EQ(s_errors.back().rfind("AvSoundPlayFootstep", 0), 0u);
    AvSoundSetFootstepEvents(nullptr);
    AvSoundPlayFootstep(model, 0, 1, 1, &SOUND_TEST_AT, 0);
    EXPECT_TRUE(s_soundPlays.empty());
}

TEST_F(AvSoundTest, ArmourRustleByQualityKindAndBits) {
    const struct {
        int quality;
        unsigned kind;
        uint32_t bits, extra, file; // 0: nothing
    } cases[] = {
        {2, 1, 0x20 | 0x2, 0, 230128},
        {2, 1, 0x2 | 0x40, 0, 230029},
        {2, 1, 0x200, 0, 230095},
        {2, 1, 0x40, 0, 230062},
        {2, 0, 0x20, 0, 230139},
        {2, 0, 0x2, 0, 230040},
        {2, 1, 0x8, 0, 0},
        {2, 2, 0x20, 0, 0},
        {1, 1, 0x20, 0, 0},
        {1, 1, 0x20, AV_CHAR_FOCUS, 230128},
        {0, 1, 0x20, AV_CHAR_FOCUS, 0},
    };
    for (const auto& c : cases) {
        SndSetQuality(c.quality);
        AvSoundPlayArmour(c.kind, c.bits, &SOUND_TEST_AT, c.extra);
        const std::vector<uint32_t> expected =
            c.file ? std::vector<uint32_t>{c.file} : std::vector<uint32_t>{};
        if (c.file) {
            ASSERT_EQ(s_soundPlays.size(), 1u);
            EXPECT_EQ(s_soundPlays[0].flags, c.extra ? 0x2041u : 0x41u);
        }
        EXPECT_EQ(TakeFiles(), expected) << c.quality << " " << c.kind << " " << c.bits;
    }
}

TEST_F(AvSoundTest, FilesEffectsEventsScriptsAndFlights) {
    AvSoundPlayFile(230194, &SOUND_TEST_AT, 0);
    AvSoundPlayEffect(0, &SOUND_TEST_AT, AV_CHAR_FOCUS);
    ASSERT_EQ(s_soundPlays.size(), 2u);
    EXPECT_EQ(s_soundPlays[0].flags, 0x41u);
    EXPECT_EQ(s_soundPlays[1].flags, 0x2041u);
    EXPECT_EQ(TakeFiles(), (std::vector<uint32_t>{230194, 230194}));

    // Agent events 0 to 5 of the model's list; a null model or an event it lacks plays nothing. The sounds
    // have no handle.
    HModel model = MakeSoundModel({{0x300F0AA8, 900001}, {0x3282286F, 900002}, {0x3282286F, 900003}});
    EXPECT_EQ(AvSoundPlayEvent(model, 0, &SOUND_TEST_AT, 0), nullptr);
    EXPECT_EQ(TakeFiles(), std::vector<uint32_t>{900001});
    EXPECT_EQ(AvSoundPlayEvent(model, 1, &SOUND_TEST_AT, 0), nullptr);
    EXPECT_EQ(AvSoundPlayEvent(nullptr, 0, &SOUND_TEST_AT, 0), nullptr);
    EXPECT_TRUE(TakeFiles().empty());
    unsigned second = 0, third = 0;
    for (unsigned i = 0; i < 100; ++i) {
        AvSoundPlayEvent(model, 5, &SOUND_TEST_AT, 0);
        for (uint32_t file : TakeFiles()) {
            second += file == 900002;
            third += file == 900003;
        }
    }
    EXPECT_EQ(second + third, 100u);
    EXPECT_GT(second, 25u);
    EXPECT_GT(third, 25u);

    // The avoidance script: its three values, the armour bits as their highest bit's place.
    AvSoundPlayScript(6, 0x40 | 0x8, 2, &SOUND_TEST_AT, 0);
    AvSoundPlayScript(6, 0x1, 0, &SOUND_TEST_AT, AV_CHAR_FOCUS);
    ASSERT_EQ(s_soundPlays.size(), 2u);
    EXPECT_EQ(s_soundPlays[0].flags, 0x1u);
    EXPECT_EQ(s_soundPlays[0].values,
              (std::map<uint32_t, int32_t>{{0x590BA63D, 6}, {0x590BC47E, 2}, {0x590BC668, 6}}));
    EXPECT_EQ(s_soundPlays[1].flags, 0x2001u);
    EXPECT_EQ(s_soundPlays[1].values.at(0x590BC668), 0);
    EXPECT_EQ(TakeFiles(), (std::vector<uint32_t>{276806, 276806}));

    // A flight: nine tenths of the way, its length less 0.22 s in milliseconds, at least 100.
    const MathVec3 a = {0, 0, 0}, b = {1000, -500, 10};
    const struct {
        float seconds;
        int32_t ms;
    } flights[] = {{1.22f, 1000}, {0.3f, 100}, {0.25f, 100}, {1e30f, INT32_MAX}};
    for (const auto& f : flights) {
        AvSoundPlayBetween(f.seconds, &a, &b, 0);
        ASSERT_EQ(s_soundPlays.size(), 1u);
        EXPECT_FLOAT_EQ(s_soundPlays[0].position.x, 900);
        EXPECT_FLOAT_EQ(s_soundPlays[0].position.y, -450);
        EXPECT_FLOAT_EQ(s_soundPlays[0].position.z, 9);
        EXPECT_NEAR(s_soundPlays[0].values.at(0xF604410C), f.ms, 1) << f.seconds;
        EXPECT_EQ(TakeFiles(), std::vector<uint32_t>{301114});
    }
}

TEST_F(AvSoundTest, ItemTypesGiveSoundClasses) {
    const uint32_t classes[][2] = {{3, 9},   {4, 12},  {5, 13}, {6, 8},  {7, 10}, {8, 14},
                                   {11, 11}, {13, 10}, {0, 3},  {12, 3}, {22, 3}, {0xFFFFFFFF, 3}};
    for (const auto& c : classes) EXPECT_EQ(AvSoundClassOfItemType(c[0]), c[1]) << c[0];
}

// A character's hit: its weapon class (or the given item's) against the target's armour at the target, with
// the critical flag, and the priority flags when either is the focus agent.
TEST_F(AvSoundTest, AHitSoundsTheAttackersClassAgainstTheTargetsArmour) {
    CChar* attacker = MakeChar(30, 0, 0);
    CChar* target = MakeChar(31, 100, 0);
    AvCharSetStatMax(31, AV_CHAR_STAT_HEALTH, 480);
    AvCharSetStatValue(31, AV_CHAR_STAT_HEALTH, 0.5f);
    Frame(0.016f);
    attacker->m_weaponSound = 1;
    const struct {
        uint32_t focus, flags, item;
        uint32_t file, playFlags; // file 0: nothing
    } hits[] = {
        {0, 0x1, 0, 79828, 0x1},      // class 1 against the fixture's armour bit 0x8
        {30, 0, 0, 79828, 0x2001},    // the attacker is the focus agent
        {31, 0, 0, 79828, 0x2001},    // the target is
        {0, 0x80000, 4, 111861, 0x1}, // the item's type 4: class 12
        {0, 0x40000 | 0x1, 0, 0, 0},  // a silent hit
    };
    for (const auto& h : hits) {
        AvManagerSetFocusAgent(h.focus);
        attacker->ShowHit(31, h.flags, h.item);
        if (!h.file) {
            EXPECT_TRUE(s_soundPlays.empty());
            continue;
        }
        ASSERT_EQ(s_soundPlays.size(), 1u) << h.file;
        EXPECT_EQ(s_soundPlays[0].flags, h.playFlags) << h.file;
        EXPECT_EQ(s_soundPlays[0].position.x, target->m_position.x);
        EXPECT_EQ(s_soundPlays[0].values.count(0xD2064289), h.flags & 0x1) << h.file;
        EXPECT_EQ(s_soundPlays[0].values.count(0xD204D98E), 0u) << "the target stands";
        EXPECT_EQ(TakeFiles(), std::vector<uint32_t>{h.file});
    }
    AvManagerSetFocusAgent(0);
}

// ---- Through the sound engine (the mute device): the values a sound script gets right after its request,
// long before its file is read, reach the script when it starts.

class AvSoundEngineTest : public AvTestScene {
protected:
    static constexpr uint32_t MIRRORS[4] = {0x30000E01, 0x30000E02, 0x30000E03, 0x30000E04};
    void SetUp() override {
        AvTestScene::SetUp();
        SndSetDeviceSetting(SND_DEVICE_MUTE);
        SndLoadCategories(nullptr);
        SndInitialize(1);
        // The avoidance script's and the flight sound's files copy their values into the engine's table, then
        // wait.
        WriteMirror(276806, {0x590BA63D, 0x590BC47E, 0x590BC668}, 0);
        WriteMirror(301114, {0xF604410C}, 3);
        for (uint32_t mirror : MIRRORS) SndSetValue(mirror, -1);
        s_held = true;
        SndCacheSetReadyCheckForTest([](HFile) { return !s_held; });
    }
    void TearDown() override {
        SndCacheSetReadyCheckForTest(nullptr);
        SndDestroy();
        SndSetDeviceSetting(SND_DEVICE_DEFAULT);
        AvTestScene::TearDown();
    }
    static void WriteMirror(uint32_t fileId, const std::vector<uint32_t>& keys, unsigned firstMirror) {
        ScriptAsm script;
        for (unsigned i = 0; i < keys.size(); ++i)
            script.Push((int32_t)keys[i])
                .Op(SND_OP_GETLOCAL)
                .Push((int32_t)MIRRORS[firstMirror + i])
                .Op(SND_OP_SETVALUE);
        script.Push(20).Op(SND_OP_WAIT).Jump(SND_OP_JMP, 0);
        const std::string bytes = script.Container();
        HFile out = FileOpenId(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, bytes.data(), (unsigned)bytes.size());
        HandleClose(out);
    }
    static void Frames(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            TimeAdvance(20);
            SndUpdate();
        }
    }
    // Lets the files be read, then runs frames until the mirror shows a value (at most two seconds of them).
    static void ReleaseUntilSet(uint32_t mirror) {
        s_held = false;
        for (unsigned i = 0; i < 100 && SndGetValue(mirror) == -1; ++i) Frames(1);
    }

    static inline bool s_held = true; // the sound files count as still being read
};

TEST_F(AvSoundEngineTest, ScriptValuesSetBeforeTheScriptLoadedReachIt) {
    AvSoundPlayScript(6, 0x40 | 0x8, 2, &SOUND_TEST_AT, 0);
    Frames(10);
    EXPECT_EQ(SndGetStat(2), 0u); // no script runs yet: its file is still being read
    ReleaseUntilSet(MIRRORS[0]);
    EXPECT_EQ(SndGetValue(MIRRORS[0]), 6);
    EXPECT_EQ(SndGetValue(MIRRORS[1]), 2);
    EXPECT_EQ(SndGetValue(MIRRORS[2]), 6);

    // A flight sound whose file is read already: its script starts at once and keeps sounding though the
    // handle went.
    const MathVec3 a = {0, 0, 0}, b = {100, 0, 0};
    AvSoundPlayBetween(1.22f, &a, &b, AV_CHAR_FOCUS);
    ReleaseUntilSet(MIRRORS[3]);
    EXPECT_EQ(SndGetValue(MIRRORS[3]), 1000);
    EXPECT_EQ(SndGetStat(2), 2u);
}

// ---- Music

constexpr uint32_t MUSIC_TEST_FOE = 3, MUSIC_TEST_ALLY = 1;
constexpr uint32_t MUSIC_CUE_SEQUENCE = 0x363540B9; // cue class 0

class AvMusicTest : public AvTestScene {
protected:
    void SetUp() override {
        AvTestScene::SetUp();
        AvSetCamera({0, 0, 0}, {0, 100, 0});
        SndSetValue(SND_VALUE_MUSIC_A, 0);
        SndSetValue(AV_MUSIC_KEY_GLOW, -1);
        SndSetValue(AV_MUSIC_KEY_DANGER, -1);
        SndSetValue(AV_MUSIC_KEY_BATTLE, -1);
    }
    void TearDown() override {
        while (m_alerts) {
            AvManagerAlertRelease();
            --m_alerts;
        }
        AvTestScene::TearDown();
        SndSetValue(SND_VALUE_MUSIC_A, 0);
    }
    CChar* Character(uint32_t agent, uint32_t allegiance, uint32_t level, float y, bool ally = false) {
        g_avTestModules.allegiance[agent] = allegiance;
        CChar* view = MakeChar(agent, 0, y);
        AvCharSetLevel(agent, level);
        if (ally) view->m_viewFlags |= AV_CHAR_ALLY;
        return view;
    }
    // A reading: a second's frames.
    static void Second() {
        for (unsigned i = 0; i < 4; ++i) AvMusicUpdate(0.25f);
    }
    void Alert() {
        AvManagerAlertAdd();
        ++m_alerts;
    }
    static int32_t Music() { return SndGetValue(SND_VALUE_MUSIC_A); }

    unsigned m_alerts = 0;
};

TEST_F(AvMusicTest, TheDangerIsTheFoesLevelsOverTheAllies) {
    Character(20, MUSIC_TEST_ALLY, 10, 100, true);
    Character(21, MUSIC_TEST_ALLY, 6, 200, true);
    Character(22, MUSIC_TEST_ALLY, 30, 300); // not an ally of the alert count: not counted
    Character(23, MUSIC_TEST_FOE, 8, 1000);  // near
    CChar* glowing = Character(24, MUSIC_TEST_FOE, 3, 1100);
    glowing->SetGlow(0);                     // x 4
    Character(25, MUSIC_TEST_FOE, 9, 1500);  // beyond 1,200: / 3
    Character(26, MUSIC_TEST_FOE, 50, 2500); // beyond 2,400: none
    Character(27, 2, 50, 500);               // neither
    Second();
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), (8.0f + 12 + 3) / 16);

    // Dead foes count no more; a sum of ally levels below 2 counts as 1.
    AvManagerFindChar(23)->m_viewFlags |= AV_CHAR_DEAD;
    AvCharSetLevel(20, 1);
    AvCharSetLevel(21, 0);
    AvMusicUpdate(0.5f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 23.0f / 16); // no reading within the second
    AvMusicUpdate(0.5f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 15.0f);
}

TEST_F(AvMusicTest, AnOutpostHasNoDanger) {
    g_avTestModules.mapKind = MISSION_MAP_OUTPOST;
    AvResetViews(); // the map's kind is read as the agent view starts
    Character(20, MUSIC_TEST_ALLY, 1, 100, true);
    Character(21, MUSIC_TEST_FOE, 10, 500);
    Second();
    EXPECT_EQ(AvMusicGetDanger(), 0);
    g_avTestModules.mapKind = MISSION_MAP_GAME;
}

TEST_F(AvMusicTest, BattleLastsThirtySecondsAfterTheLastFightOrFiveOnceTheDangerFalls) {
    Character(20, MUSIC_TEST_ALLY, 10, 100, true);
    CChar* foe = Character(21, MUSIC_TEST_FOE, 10, 500);
    SndSetValue(SND_VALUE_MUSIC_A, 0);

    // No fight yet (calm time 30 from the start): no battle, though the danger is 1.
    Alert();
    Second();
    EXPECT_FALSE(AvMusicInBattle());
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_BATTLE), 0);

    AvMusicNoteCombat();
    AvMusicUpdate(0.1f);
    EXPECT_TRUE(AvMusicInBattle());
    EXPECT_EQ(Music(), 2);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_BATTLE), 1);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_GLOW), 0);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_DANGER), 0);

    // The alert count falls to 0: the battle goes on until 30 s after the last combat event.
    AvManagerAlertRelease();
    --m_alerts;
    for (unsigned i = 0; i < 29; ++i) Second();
    EXPECT_TRUE(AvMusicInBattle());
    Second();
    EXPECT_FALSE(AvMusicInBattle());
    EXPECT_EQ(Music(), 0);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_BATTLE), 0);

    // Again with the alert count held, the foe glowing and the danger at 4: once the foe is dead the danger
    // reads 0 and the battle ends 5 s after the last combat event.
    foe->SetGlow(0);
    Alert();
    AvMusicNoteCombat();
    Second();
    ASSERT_TRUE(AvMusicInBattle());
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 4);
    foe->m_viewFlags |= AV_CHAR_DEAD;
    for (unsigned i = 0; i < 3; ++i) Second();
    EXPECT_TRUE(AvMusicInBattle());
    Second();
    EXPECT_FALSE(AvMusicInBattle());
    EXPECT_EQ(Music(), 0);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_DANGER), 0);
}

TEST_F(AvMusicTest, TheChangeToCalmTellsAboutGlowAndHighDanger) {
    Character(20, MUSIC_TEST_ALLY, 2, 100, true);
    CChar* foe = Character(21, MUSIC_TEST_FOE, 10, 500);
    foe->SetGlow(0);
    Alert();
    AvMusicNoteCombat();
    Second();
    ASSERT_TRUE(AvMusicInBattle());
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 20);
    // The engine's callback ends the battle only when the danger has fallen to 0.2 and battle plays.
    SndCallCallback(AV_MUSIC_CALLBACK_KEY);
    EXPECT_TRUE(AvMusicInBattle());
    // The calm time runs out in a reading frame: the keys tell the glow and the danger of 1.5 or more.
    AvManagerAlertRelease();
    --m_alerts;
    for (unsigned i = 0; i < 30; ++i) Second();
    EXPECT_FALSE(AvMusicInBattle());
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_GLOW), 1);
    EXPECT_EQ(SndGetValue(AV_MUSIC_KEY_DANGER), 1);
}

TEST_F(AvMusicTest, TheCallbackEndsABattleWhoseDangerFell) {
    Character(20, MUSIC_TEST_ALLY, 10, 100, true);
    CChar* foe = Character(21, MUSIC_TEST_FOE, 10, 500);
    Alert();
    AvMusicNoteCombat();
    Second();
    ASSERT_TRUE(AvMusicInBattle());
    ASSERT_EQ(Music(), 2);
    foe->m_viewFlags |= AV_CHAR_DEAD;
    Second();
    EXPECT_TRUE(AvMusicInBattle()); // under 5 s of calm
    SndCallCallback(AV_MUSIC_CALLBACK_KEY);
    EXPECT_FALSE(AvMusicInBattle());
    EXPECT_EQ(Music(), 0);
}

TEST_F(AvMusicTest, TheAgentViewsFrameRunsTheMusic) {
    Character(20, MUSIC_TEST_ALLY, 10, 100, true);
    Character(21, MUSIC_TEST_FOE, 10, 500);
    Alert();
    AvMusicNoteCombat();
    Frame(1);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 1);
    EXPECT_TRUE(AvMusicInBattle());
    EXPECT_EQ(Music(), 2);
}

TEST_F(AvMusicTest, CuesFourPerClassForTwelveSecondsWithinRange) {
    const MathVec3 near = {0, 1700, 0}, far = {0, 1900, 0};
    // None while the music state is neither 1 nor 3.
    AvMusicAddCue(1, &near, MUSIC_CUE_SEQUENCE);
    uint32_t keys[AV_MUSIC_CUES_PER_CLASS];
    EXPECT_EQ(AvMusicGetCues(0, keys), 0u);

    SndSetValue(SND_VALUE_MUSIC_A, 1);
    AvMusicAddCue(1, &far, MUSIC_CUE_SEQUENCE);
    AvMusicAddCue(1, &near, 0x12345678);
    EXPECT_EQ(AvMusicGetCues(0, keys), 0u);
    const struct {
        uint32_t hash;
        unsigned cueClass;
    } classes[] = {{0x363540B9, 0}, {0x303BDCAA, 1}, {0x31939CBB, 2}, {0x43394F1D, 2},
                   {0x36B83630, 3}, {0x31D95054, 4}, {0xBD7C136B, 5}, {0x9D210D0E, 6}};
    for (unsigned i = 0; i < std::size(classes); ++i) {
        AvMusicAddCue(100 + i, &near, classes[i].hash);
        EXPECT_EQ(AvMusicGetCues(classes[i].cueClass, keys), classes[i].cueClass == 2 && i == 3 ? 2u : 1u);
    }
    for (unsigned i = 100; i < 100 + std::size(classes); ++i) AvMusicRemoveCue(i);

    // A fifth cue of a class frees the oldest; a key cues once.
    for (uint32_t key = 1; key <= 5; ++key) {
        AvMusicAddCue(key, &near, MUSIC_CUE_SEQUENCE);
        AvMusicUpdate(1);
    }
    ASSERT_EQ(AvMusicGetCues(0, keys), 4u);
    EXPECT_EQ(std::vector<uint32_t>(keys, keys + 4), (std::vector<uint32_t>{2, 3, 4, 5}));
    // Again for a key of a full class: the class's oldest goes first, then the key's own cue.
    AvMusicAddCue(3, &near, MUSIC_CUE_SEQUENCE);
    ASSERT_EQ(AvMusicGetCues(0, keys), 3u);
    EXPECT_EQ(std::vector<uint32_t>(keys, keys + 3), (std::vector<uint32_t>{4, 5, 3}));

    // Twelve seconds on the cue clock: cue 4 (added at 3 s) goes at 15 s, the others later.
    for (unsigned i = 0; i < 9; ++i) AvMusicUpdate(1); // clock 14
    EXPECT_EQ(AvMusicGetCues(0, keys), 3u);
    AvMusicUpdate(1);
    ASSERT_EQ(AvMusicGetCues(0, keys), 2u);
    EXPECT_EQ(keys[0], 5u);

    // A state other than 1 or 3 frees every cue.
    SndSetValue(SND_VALUE_MUSIC_A, 3);
    AvMusicUpdate(0.1f);
    EXPECT_EQ(AvMusicGetCues(0, keys), 2u);
    SndSetValue(SND_VALUE_MUSIC_A, 0);
    AvMusicUpdate(0.1f);
    EXPECT_EQ(AvMusicGetCues(0, keys), 0u);
}

} // namespace
