// MapSoundTest.cpp: the map's sound layer against a recording sound engine: the chunk, the emitters'
// weights, the default sounds, the voice limit, failed starts, the music choice and the channel switches.
#include "Engine/Map/MapSound.h"
#include "Engine/Map/MapEnv.h"
#include "Engine/Map/Services/MsPathPack.h"

#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Narrow(const wchar* text) {
    std::string out;
    for (; text && *text; ++text) out += (char)*text;
    return out;
}

// The sound engine as the layer sees it: sounds are numbered handles that are never dereferenced.
struct Recorder {
    struct Sound {
        std::string name;
        uint32_t flags;
        float volume = -1;
        uint32_t stopFade = 0; // 0 while playing
        bool closed = false;
    };
    std::vector<Sound> sounds; // by handle - 1
    std::vector<std::string> refused;
    unsigned playCalls = 0;

    static Recorder* s_this;
    static HSound Play(const wchar* name, uint32_t flags) {
        ++s_this->playCalls;
        const std::string text = Narrow(name);
        for (const std::string& r : s_this->refused)
            if (r == text) return nullptr;
        s_this->sounds.push_back({text, flags});
        return (HSound)(uintptr_t)s_this->sounds.size();
    }
    static Sound& Of(HSound sound) { return s_this->sounds[(uintptr_t)sound - 1]; }
    static void SetVolume(HSound sound, float volume) { Of(sound).volume = volume; }
    static void Stop(HSound sound, uint32_t fade) { Of(sound).stopFade = fade; }
    static void Close(HSound sound) { Of(sound).closed = true; }

    // The volumes of the open sounds by name.
    std::map<std::string, float> Playing() const {
        std::map<std::string, float> out;
        for (const Sound& s : sounds)
            if (!s.closed) out[s.name] = s.volume;
        return out;
    }
};
Recorder* Recorder::s_this = nullptr;

const std::vector<std::u16string> NAMES = {u"wind.wav", u"sea.wav",   u"theme.mp3",
                                           u"town.mp3", u"birds.wav", u"bells.wav"};
enum : uint16_t { WIND, SEA, THEME, TOWN, BIRDS, BELLS };

struct MapSoundTest : ::testing::Test {
    Recorder recorder;
    MapSoundCalls saved = g_mapSoundCalls;
    MapSound* layer = nullptr;
    void SetUp() override {
        Recorder::s_this = &recorder;
        g_mapSoundCalls = {Recorder::Play, Recorder::SetVolume, Recorder::Stop, Recorder::Close};
    }
    void TearDown() override {
        MapSoundDestroy(layer);
        for (const Recorder::Sound& s : recorder.sounds) EXPECT_TRUE(s.closed) << s.name;
        g_mapSoundCalls = saved;
    }
    void Load(uint16_t ambient, uint16_t music, const std::vector<MapDescSoundEmitter>& emitters) {
        const MapBytes bytes = MapWriteSounds(ambient, music, emitters);
        const TArray<wchar> names = MapNameList(NAMES);
        layer = MapSoundLoad((unsigned)bytes.size(), bytes.data(), &names);
        ASSERT_TRUE(layer);
    }
    std::map<std::string, float> At(float x, float y) {
        MapSoundUpdate(layer, {x, y, -100});
        return recorder.Playing();
    }
};

} // namespace

TEST_F(MapSoundTest, EmitterWeightsAndTheDefaultAmbient) {
    Load(WIND, 0xFFFF, {{SEA, 0xFFFF, 1000, 0, 100, 300, 200}});
    EXPECT_EQ(At(1000, 0), (std::map<std::string, float>{{"sea.wav", 1.0f}}));
    // At 200 of inner 100 and outer 300: (90000 - 40000) / (90000 - 10000).
    const auto mix = At(1200, 0);
    ASSERT_EQ(mix.size(), 2u);
    EXPECT_FLOAT_EQ(mix.at("sea.wav"), 0.625f);
    EXPECT_FLOAT_EQ(mix.at("wind.wav"), 0.375f);
    // Beyond the outer radius the sea's voice fades out over a second and the default is alone.
    EXPECT_EQ(At(2000, 0), (std::map<std::string, float>{{"wind.wav", 1.0f}}));
    EXPECT_EQ(recorder.sounds[0].stopFade, 1000u);
    for (const Recorder::Sound& s : recorder.sounds) EXPECT_EQ(s.flags, MAP_SOUND_PLAY_AMBIENT);
}

TEST_F(MapSoundTest, VolumesShareAWeightAboveOne) {
    Load(0xFFFF, 0xFFFF,
         {{SEA, 0xFFFF, 0, 0}, {BIRDS, 0xFFFF, 50, 0}, {BELLS, 0xFFFF, 5000, 0, 1000, 1500, 1000}});
    EXPECT_EQ(At(25, 0), (std::map<std::string, float>{{"birds.wav", 0.5f}, {"sea.wav", 0.5f}}));
    // The bells alone at weight 0.4 (distance 1100 of 1000 and 1500, squared) play at 0.4, not 1.
    const auto alone = At(5000 + sqrtf(0.6f * 1500 * 1500 + 0.4f * 1000 * 1000), 0);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_NEAR(alone.at("bells.wav"), 0.4f, 1e-5);
}

TEST_F(MapSoundTest, OnlyTheFourHeaviestVoicesOfAnUpdatePlay) {
    // Five emitters at different distances around the listener, and a sixth that goes stale first.
    std::vector<MapDescSoundEmitter> emitters;
    const uint16_t names[5] = {WIND, SEA, BIRDS, BELLS, THEME};
    for (unsigned i = 0; i < 5; ++i)
        emitters.push_back({names[i], 0xFFFF, (int32_t)(i * 40), 0, 10, 300, 200});
    emitters.push_back({TOWN, 0xFFFF, -5000, 0, 100, 300, 200});
    Load(0xFFFF, 0xFFFF, emitters);
    At(-5000, 0);
    EXPECT_EQ(recorder.Playing().size(), 1u);
    // The town's voice is stale now; of the five new ones the farthest (theme.mp3 at 160) is dropped, so a
    // stale voice never costs a heavier voice its place.
    const auto mix = At(0, 0);
    EXPECT_EQ(mix.size(), 4u);
    EXPECT_EQ(mix.count("theme.mp3"), 0u);
    EXPECT_EQ(mix.count("town.mp3"), 0u);
    for (const Recorder::Sound& s : recorder.sounds)
        if (s.name == "town.mp3" || s.name == "theme.mp3") EXPECT_EQ(s.stopFade, 1000u) << s.name;
    EXPECT_EQ(layer->ambient.voices.Count(), 4u);
}

TEST_F(MapSoundTest, AFailedStartIsNotRetried) {
    recorder.refused = {"sea.wav"};
    Load(WIND, 0xFFFF, {{SEA, 0xFFFF, 0, 0, 100, 300, 200}});
    At(150, 0);
    At(160, 0);
    At(170, 0);
    EXPECT_EQ(recorder.playCalls, 2u); // the sea once, the wind once
    // The failed voice still takes its share: the wind plays at what is left.
    const float sea = (90000.0f - 170 * 170) / 80000.0f;
    EXPECT_NEAR(recorder.Playing().at("wind.wav"), 1 - sea, 1e-5);
}

TEST_F(MapSoundTest, MusicCrossesToTheDefaultNearTheOuterRadius) {
    Load(0xFFFF, THEME, {{0xFFFF, TOWN, 0, 0, 100, 300, 200}});
    struct Case {
        float distance;
        const char* name;
        float volume;
    };
    const Case cases[] = {
        {50, "town.mp3", 1},
        {150, "town.mp3", (40000.0f - 22500) / (40000 - 10000)},
        {250, "theme.mp3", (62500.0f - 40000) / (90000 - 40000)},
        {299, "theme.mp3", (89401.0f - 40000) / (90000 - 40000)},
        {400, "theme.mp3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const auto mix = At(c.distance, 0);
        ASSERT_EQ(mix.size(), 1u);
        ASSERT_EQ(mix.count(c.name), 1u);
        EXPECT_NEAR(mix.at(c.name), c.volume, 1e-5);
    }
    for (const Recorder::Sound& s : recorder.sounds) EXPECT_EQ(s.flags, MAP_SOUND_PLAY_MUSIC);
}

TEST_F(MapSoundTest, TheNearerMusicInsideItsInnerRadiusWins) {
    // Both emitters reach the listener; the first is at its mid radius, the second holds it inside its inner
    // radius, so the town plays alone.
    Load(0xFFFF, 0xFFFF, {{0xFFFF, THEME, 0, 0, 100, 1000, 500}, {0xFFFF, TOWN, 480, 0, 100, 300, 200}});
    EXPECT_EQ(At(450, 0), (std::map<std::string, float>{{"town.mp3", 1.0f}}));
    // Far from the town, inside the theme's inner radius: the theme.
    EXPECT_EQ(At(0, 50), (std::map<std::string, float>{{"theme.mp3", 1.0f}}));
}

TEST_F(MapSoundTest, ChannelsSwitchedOffStopTheirVoicesAndIgnoreUpdates) {
    Load(WIND, THEME, {});
    EXPECT_EQ(At(0, 0).size(), 2u);
    MapSoundEnable(layer, 0, 1); // the cinematic hold
    EXPECT_EQ(recorder.sounds[1].stopFade, 500u);
    EXPECT_TRUE(recorder.sounds[1].closed);
    EXPECT_EQ(At(0, 0), (std::map<std::string, float>{{"wind.wav", 1.0f}}));
    EXPECT_EQ(layer->music.voices.Count(), 0u);
    MapSoundEnable(layer, 1, 1);
    EXPECT_EQ(At(0, 0), (std::map<std::string, float>{{"theme.mp3", 1.0f}, {"wind.wav", 1.0f}}));
}

TEST_F(MapSoundTest, EmittersWithUnusableRadiiAreSkipped) {
    Load(0xFFFF, 0xFFFF,
         {{SEA, 0xFFFF, 0, 0, 0, 300, 200},       // inner 0
          {SEA, 0xFFFF, 0, 0, 100, 300, 400},     // mid beyond outer
          {SEA, 0xFFFF, 0, 0, 250, 300, 200},     // inner beyond mid
          {BIRDS, 0xFFFF, 0, 0, 100, 100, 100}}); // all equal: kept, and whole on its edge
    ASSERT_EQ(layer->emitters.Count(), 1u);
    EXPECT_EQ(At(100, 0), (std::map<std::string, float>{{"birds.wav", 1.0f}}));
}

TEST(MapSoundLoad, NamesAreSharedAndReleased) {
    const MapBytes bytes = MapWriteSounds(WIND, THEME, {{WIND, TOWN, 0, 0}});
    const TArray<wchar> names = MapNameList(NAMES);
    const unsigned before = EnvNameCount(u"wind.wav");
    MapSound* layer = MapSoundLoad((unsigned)bytes.size(), bytes.data(), &names);
    ASSERT_TRUE(layer);
    EXPECT_EQ(EnvNameCount(u"wind.wav"), before + 2);
    EXPECT_EQ(layer->defaults.ambient, layer->emitters[0].ambient); // one pooled copy
    MapSoundDestroy(layer);
    EXPECT_EQ(EnvNameCount(u"wind.wav"), before);
    EXPECT_EQ(EnvNameCount(u"town.mp3"), 0u);
}

TEST(MapSoundLoad, RefusedPayloads) {
    const MapBytes good = MapWriteSounds(WIND, 0xFFFF, {{SEA, 0xFFFF, 0, 0}});
    struct Case {
        const char* what;
        MapBytes bytes;
    };
    std::vector<Case> cases = {
        {"signature", good},
        {"version", MapWriteSounds(WIND, 0xFFFF, {}, 1)},
        {"default past the names", MapWriteSounds(6, 0xFFFF, {})},
        {"emitter name past the names", MapWriteSounds(0xFFFF, 0xFFFF, {{0xFFFF, 6, 0, 0}})},
        {"defaults tag", good},
        {"end tag", good},
        {"empty", {}},
    };
    cases[0].bytes[0] ^= 1;
    cases[4].bytes[8] = 1;
    cases[5].bytes.back() = 254;
    for (size_t cut = 1; cut < good.size(); ++cut)
        cases.push_back({"cut", MapBytes(good.begin(), good.begin() + cut)});
    const TArray<wchar> names = MapNameList(NAMES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + std::to_string(c.bytes.size()));
        MapLogCapture log;
        EXPECT_EQ(MapSoundLoad((unsigned)c.bytes.size(), c.bytes.data(), &names), nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, "MapSoundLoad"), 1u);
        EXPECT_EQ(EnvNameCount(u"wind.wav") + EnvNameCount(u"sea.wav"), 0u);
    }
    // Without a name list only payloads naming nothing load.
    const MapBytes none = MapWriteSounds(0xFFFF, 0xFFFF, {});
    MapSound* layer = MapSoundLoad((unsigned)none.size(), none.data(), nullptr);
    EXPECT_TRUE(layer);
    MapSoundDestroy(layer);
}
