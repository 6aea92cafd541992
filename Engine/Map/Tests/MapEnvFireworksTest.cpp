// MapEnvFireworksTest.cpp: the fireworks show: the item limit, the particles' fade and the one particle that
// drives the light (through a recording light log); the show's sound and the mission's messages.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapEnvFireworks.h"
#include "Engine/Map/MapEnvLocal.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapSound.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct LightCall {
    bool diffuse; // else a direction
    uint8_t rgb[3];
    float intensity;
};
std::vector<LightCall> s_calls;

void RecordShowDiffuse(HGrLight, const uint8_t* rgb, float intensity) {
    s_calls.push_back({true, {rgb[0], rgb[1], rgb[2]}, intensity});
}
void RecordShowAmbient(HGrLight, const uint8_t*, float) {}
void RecordShowDirection(HGrLight, const MathVec3*, unsigned) {
    s_calls.push_back({false, {}, 0});
}

class MapEnvFireworks : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_envLightOutputs;
        g_envLightOutputs = {RecordShowDiffuse, RecordShowAmbient, RecordShowDirection};
        RandomRandSeed(1);
        m_fw = EnvFireworksCreate(nullptr, nullptr, 0);
        s_calls.clear();
    }
    void TearDown() override {
        EnvFireworksDestroy(m_fw);
        g_envLightOutputs = m_saved;
    }
    void Update(float elapsed) { EnvFireworksUpdate(m_fw, elapsed, {0, 0, 0}, {0, 1, 0}); }
    static EnvParticle Spark(uint32_t color, float lifetime) {
        EnvParticle p = {};
        p.position = {100, 0, -100};
        p.lifetime = lifetime;
        p.color = color;
        return p;
    }
    std::vector<LightCall> Diffuse() const {
        std::vector<LightCall> out;
        for (const LightCall& c : s_calls)
            if (c.diffuse) out.push_back(c);
        return out;
    }

    EnvLightOutputs m_saved;
    CEnvFireworks* m_fw = nullptr;
};

} // namespace

TEST(MapEnvFireworksFade, RisesHoldsAndFalls) {
    struct Case {
        float n, fadeIn, hold, factor;
    };
    const Case cases[] = {
        {0, 0, 0, 1},
        {0.25f, 0, 0, 0.75f},
        {1, 0, 0, 0}, // no fade-in or hold: linear from full
        {0.05f, 0.1f, 0.3f, 0.5f},
        {0.2f, 0.1f, 0.3f, 1},
        {0.7f, 0.1f, 0.3f, 0.5f},
        {0.9f, 0.5f, 0.5f, 1},
        {1, 0.5f, 0.5f, 0}, // fade-in and hold fill the life: full, then dark at its end
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EnvFireworksFade(c.n, c.fadeIn, c.hold), c.factor, 1e-6f) << c.n << " " << c.fadeIn;
}

TEST_F(MapEnvFireworks, ASpawnThatReachesTwentyLiveItemsIsDroppedAtOnce) {
    // Only the ring rockets' spawner fires; rockets in flight stay live for a second.
    for (unsigned live : {18u, 19u}) {
        m_fw->items.SetCount(0);
        EnvFireworkItem rocket = {};
        rocket.kind = ENV_FIREWORK_RING;
        for (unsigned i = 0; i < live; ++i) m_fw->items.Add(rocket);
        m_fw->timers[0] = m_fw->timers[2] = 100;
        m_fw->timers[1] = 0;
        Update(0.001f);
        EXPECT_EQ(m_fw->items.Count(), 19u) << live;
    }
}

TEST_F(MapEnvFireworks, OneParticleDrivesTheLightAtATime) {
    m_fw->timers[0] = m_fw->timers[1] = m_fw->timers[2] = 100; // no spawns
    EnvFireworksAddParticle(m_fw, 0, Spark(0xFF102030, 1.0f), true);
    EnvFireworksAddParticle(m_fw, 1, Spark(0xFF405060, 3.0f), true); // a later request is ignored
    ASSERT_EQ(m_fw->lists[0][0].carriesLight, 1u);
    EXPECT_EQ(m_fw->lists[1][0].carriesLight, 0u);
    Update(0.5f);
    std::vector<LightCall> diffuse = Diffuse();
    ASSERT_EQ(diffuse.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(diffuse[0].rgb, diffuse[0].rgb + 3),
              (std::vector<uint8_t>{0x10, 0x20, 0x30}));
    EXPECT_FLOAT_EQ(diffuse[0].intensity, ENV_FIREWORKS_LIGHT_FACTOR * 0.5f); // half way: linear fade
    // The carrier dies: the light goes black and the next request takes it.
    s_calls.clear();
    Update(0.6f);
    diffuse = Diffuse();
    ASSERT_EQ(diffuse.size(), 1u);
    EXPECT_EQ(diffuse[0].intensity, 0.0f);
    EXPECT_EQ(m_fw->lightCarried, 0u);
    EXPECT_EQ(m_fw->lists[0].Count(), 0u);
    EnvFireworksAddParticle(m_fw, 0, Spark(0xFF708090, 1.0f), true);
    EXPECT_EQ(m_fw->lists[0][0].carriesLight, 1u);
}

TEST_F(MapEnvFireworks, RocketsClimbTrailAndBurstIntoSparks) {
    m_fw->timers[0] = m_fw->timers[2] = 100;
    m_fw->timers[1] = 0;
    Update(0.03f); // a ring rocket starts
    ASSERT_EQ(m_fw->items.Count(), 1u);
    const EnvFireworkItem rocket = m_fw->items[0];
    EXPECT_EQ(rocket.start.z, 0);
    EXPECT_LT(rocket.target.z, 0); // bursts above the ground (z grows downward)
    m_fw->timers[1] = 100;
    for (unsigned i = 0; i < 40 && m_fw->items.Count(); ++i) Update(0.03f);
    EXPECT_EQ(m_fw->items.Count(), 0u);
    EXPECT_GT(m_fw->lists[2].Count(), 20u); // smoke puffs along the way
    // The burst: a flash, 59 sparks and the light's particle; the sparks fly in straight lines at one speed.
    ASSERT_EQ(m_fw->lists[0].Count(), 61u);
    EXPECT_EQ(m_fw->lightCarried, 1u);
    for (unsigned i = 1; i < 60; ++i) {
        const EnvParticle& p = m_fw->lists[0][i];
        EXPECT_EQ(p.acceleration.x + p.acceleration.y + p.acceleration.z, 0);
        const float speed =
            sqrtf(p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y + p.velocity.z * p.velocity.z);
        EXPECT_GE(speed, 1199.0f);
        EXPECT_LE(speed, 2501.0f);
    }
}

TEST(MapEnvFireworksShow, StartDarkensTheGlobalRecordAndStopRestoresItWithItsNames) {
    const MathRect rect = {-8192, -8192, 8192, 8192};
    CEnvironment* env = EnvCreate(rect);
    EnvRecord& global = env->global.record;
    global.sky.skyTexture[1] = EnvNameAcquire(u"second.tga");
    global.sky.skyTexture[2] = EnvNameAcquire(u"upper.tga");
    const EnvRecord designer = global;
    const wchar* const textures[4] = {u"a.tga", u"b.tga", u"c.tga", u"d.tga"};
    EnvFireworksStart(env, textures, u"night.tga", nullptr, 1);
    ASSERT_NE(env->fireworks, nullptr);
    EXPECT_EQ(env->fireworks->palette, 1u);
    EXPECT_FLOAT_EQ(global.light.ambientIntensity, 0.2f);
    EXPECT_EQ(global.light.sunColor.r, 118);
    EXPECT_EQ(global.light.sunColor.b, 255);
    EXPECT_EQ(global.sky.sunSize, 0);
    EXPECT_EQ(global.sky.skyTexture[1], nullptr);
    EXPECT_EQ(global.sky.skyTexture[2], nullptr);
    EXPECT_EQ(EnvNameCount(u"upper.tga"), 1u); // the designer's copy keeps it
    // A second start changes nothing; updates run the show.
    CEnvFireworks* show = env->fireworks;
    EnvFireworksStart(env, textures, nullptr, nullptr, 0);
    EXPECT_EQ(env->fireworks, show);
    EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
    EXPECT_GT(show->items.Count() + show->lists[0].Count(), 0u);
    EnvFireworksStop(env);
    EXPECT_EQ(env->fireworks, nullptr);
    EXPECT_FLOAT_EQ(global.light.ambientIntensity, designer.light.ambientIntensity);
    EXPECT_EQ(global.sky.skyTexture[2], designer.sky.skyTexture[2]);
    EXPECT_EQ(EnvNameCount(u"upper.tga"), 1u);
    // Destroying while a show runs stops it and leaves no name behind.
    EnvFireworksStart(env, textures, nullptr, nullptr, 0);
    EnvDestroy(env);
    EXPECT_EQ(EnvNameCount(u"upper.tga"), 0u);
    EXPECT_EQ(EnvNameCount(u"second.tga"), 0u);
}

TEST(MapEnvFireworksQuads, SizeGrowsAndAlphaFadesWithAge) {
    MathVec3 right, up;
    EnvFireworksBillboard({0, 1, 0}, &right, &up); // looking along +y
    EXPECT_FLOAT_EQ(right.x, 0.5f);
    EXPECT_FLOAT_EQ(fabsf(up.z), 0.5f);
    // Looking straight down there is no horizontal axis to take: still two finite half axes.
    MathVec3 downRight, downUp;
    EnvFireworksBillboard({0, 0, 1}, &downRight, &downUp);
    EXPECT_FLOAT_EQ(hypotf(hypotf(downRight.x, downRight.y), downRight.z), 0.5f);
    EXPECT_FLOAT_EQ(hypotf(hypotf(downUp.x, downUp.y), downUp.z), 0.5f);
    EnvParticle p = {};
    p.position = {10, 20, 30};
    p.lifetime = 2;
    p.sizeBirth = 100;
    p.sizeDeath = 500;
    p.color = 0x80FF0000;
    struct Case {
        float age, halfWidth;
        uint32_t alpha;
    };
    // No fade-in or hold: linear from full; half the alpha byte at half its life.
    const Case cases[] = {{0, 50, 0x80}, {1, 150, 0x80 * 127 / 255}, {2, 250, 0}};
    for (const Case& c : cases) {
        p.age = c.age;
        EnvFireworkVertex v[4];
        uint16_t indices[6];
        EnvFireworksBuildQuads(1, &p, right, up, v, indices);
        EXPECT_FLOAT_EQ(v[1].x - v[0].x, 2 * c.halfWidth) << c.age;
        EXPECT_EQ(v[0].color >> 24, c.alpha) << c.age;
        EXPECT_EQ(v[0].color & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
    }
}

// ---- The show's sound and the mission's messages ----

namespace {

// The map's sound calls, recorded: each sound played with its flags and whether it was closed.
struct SoundLog {
    struct Sound {
        std::u16string name;
        uint32_t flags;
        bool closed;
    };
    std::vector<Sound> sounds;
};
SoundLog* s_sounds;

HSound Play(const wchar* name, uint32_t flags) {
    s_sounds->sounds.push_back({name, flags, false});
    return (HSound)(uintptr_t)s_sounds->sounds.size(); // 1-based: never null
}
void SetVolume(HSound, float) {}
void Stop(HSound, uint32_t) {}
void Close(HSound sound) {
    s_sounds->sounds[(uintptr_t)sound - 1].closed = true;
}

class MapEnvFireworksSound : public ::testing::Test {
protected:
    void SetUp() override {
        s_sounds = &m_log;
        m_saved = g_mapSoundCalls;
        g_mapSoundCalls = {Play, SetVolume, Stop, Close};
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        MapFakeReset();
    }
    void TearDown() override {
        if (MapIsCreated()) MapUnload();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        g_mapSoundCalls = m_saved;
        s_sounds = nullptr;
    }
    SoundLog m_log;
    MapSoundCalls m_saved;
    PropContext* m_context = nullptr;
};

const wchar* const TEXTURES[4] = {u"spark.tga", u"sphere.tga", u"smoke.tga", nullptr};

} // namespace

TEST_F(MapEnvFireworksSound, AShowPlaysItsSoundUntilItStops) {
    struct Case {
        const wchar* name;
        size_t played;
    };
    const Case cases[] = {{u"fireworks.wav", 1}, {u"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        m_log.sounds.clear();
        CEnvironment* env = EnvCreate({-6144, -6144, 6144, 6144});
        EnvFireworksStart(env, TEXTURES, nullptr, c.name, 0);
        ASSERT_EQ(m_log.sounds.size(), c.played);
        if (c.played) {
            EXPECT_EQ(m_log.sounds[0].name, u"fireworks.wav");
            EXPECT_EQ(m_log.sounds[0].flags, 1u); // sound type 1
            EXPECT_FALSE(m_log.sounds[0].closed);
            EXPECT_EQ(env->fireworks->sound, (HSound)1);
        }
        // A second start while the show runs changes nothing, its sound included.
        EnvFireworksStart(env, TEXTURES, nullptr, u"other.wav", 1);
        EXPECT_EQ(m_log.sounds.size(), c.played);
        EnvFireworksStop(env);
        for (const SoundLog::Sound& s : m_log.sounds) EXPECT_TRUE(s.closed);
        // Destroying the environment during a show ends its sound too.
        EnvFireworksStart(env, TEXTURES, nullptr, c.name, 0);
        EnvDestroy(env);
        for (const SoundLog::Sound& s : m_log.sounds) EXPECT_TRUE(s.closed);
    }
}

TEST_F(MapEnvFireworksSound, MissionMessagesStartAndStopTheShowOverTheCurrentMap) {
    {
        MapLogCapture log;
        EXPECT_EQ(MapStartFireworks(TEXTURES, nullptr, u"fireworks.wav", 0), 0u); // no map
        EXPECT_EQ(log.Count(LOG_ERROR, "MapStartFireworks"), 1u);
        MapStopFireworks(); // nothing to stop
    }
    EXPECT_TRUE(m_log.sounds.empty());
    MapLoad(u"(null)", 0, nullptr, nullptr);
    CEnvironment* env = MapGetContext()->environment;
    ASSERT_NE(env, nullptr);
    const float sunIntensity = env->global.record.light.sunIntensity;
    EXPECT_EQ(MapStartFireworks(TEXTURES, u"night.tga", u"fireworks.wav", 1), 1u);
    ASSERT_NE(env->fireworks, nullptr);
    EXPECT_EQ(env->fireworks->palette, 1u);
    EXPECT_FLOAT_EQ(env->global.record.light.sunIntensity, 0.8960940f); // the night
    EXPECT_EQ(MapStartFireworks(TEXTURES, nullptr, u"fireworks.wav", 0), 0u); // one show at a time
    ASSERT_EQ(m_log.sounds.size(), 1u);
    MapStopFireworks();
    EXPECT_EQ(env->fireworks, nullptr);
    EXPECT_EQ(env->global.record.light.sunIntensity, sunIntensity);
    EXPECT_TRUE(m_log.sounds[0].closed);
    MapStopFireworks(); // again: nothing
}
