// SndCategoryTest.cpp: category and reverb preset profiles: limits under load, solo and mute, bad sections
// and values, and the defaults without a file.
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/Tests/SndTestSupport.h"

#include <cstring>

namespace {

TEST(SndCategoryIds, NamesBecomeBase23Ids) {
    const struct {
        const char* name;
        uint32_t id;
    } cases[] = {{"", 0x30000000}, {"b", 0x30000001}, {"ab", 0x30000017}, {"a-B1b", 0x30000017},
                 {"music", SND_CATEGORY_MUSIC}, {"default", SND_CATEGORY_DEFAULT}, {"defaultx", SND_CATEGORY_DEFAULT},
                 {"jk", 0x30000000 + 9 + 9 * 23}};
    for (const auto& c : cases)
        EXPECT_EQ(SndNameToId(c.name), c.id) << c.name;
}

TEST_F(SndTest, LimitsFollowTheLoadFactorSoloAndMute) {
    SndLoadCategories(WriteProfile(175192, u"[music]\nMinSounds=4\nMaxSounds=8\nVolume=-300\n"
                                           u"[fx]\nMute=1\n[ui]\nSoundType=2\n3DMode=2\n").c_str());
    CSndCategory* music = SndCategoryFind(SND_CATEGORY_MUSIC);
    EXPECT_EQ(music->limit, 8);
    EXPECT_EQ(music->volume, -300);
    EXPECT_EQ(music->effects, -10000);
    const struct {
        float load;
        int32_t limit;
    } loads[] = {{0.8f, 8}, {0.6f, 6}, {0.5f, 6}, {0.0f, 4}, {1.0f, 8}};
    for (const auto& l : loads) {
        SndSetLoadFactorForTest(l.load);
        SndCategoryUpdateLimits();
        EXPECT_EQ(music->limit, l.limit) << l.load;
    }
    EXPECT_EQ(SndCategoryFind(SndNameToId("fx"))->limit, 0);
    CSndCategory* ui = SndCategoryFind(SndNameToId("ui"));
    EXPECT_EQ(ui->soundType, 2);
    EXPECT_EQ(ui->mode3d, 2);
    EXPECT_EQ(ui->limit, 8);
    EXPECT_EQ(SndCategoryFind(0x31234567), SndCategoryFind(SND_CATEGORY_DEFAULT)); // unknown: the default

    SndLoadCategories(WriteProfile(175193, u"[ui]\nSolo=1\n").c_str());
    EXPECT_EQ(ui->limit, 8);
    SndCategoryUpdateLimits();
    EXPECT_EQ(music->limit, 0);
    EXPECT_EQ(ui->limit, 8);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SndTest, BadSectionsAndValuesAreLoggedAndSkipped) {
    SndLoadCategories(WriteProfile(175192, u"[eightchr]\nMaxSounds=3\n[seven]\nSoundType=5\n3DMode=-1\n").c_str());
    EXPECT_EQ(Errors(), (std::vector<std::u16string>{
                            u"Sound: Category name 'eightchr' is longer than seven characters",
                            u"Sound: Category 'seven' SoundType 5 is out of range 0-4, using 0",
                            u"Sound: Category 'seven' 3DMode -1 is out of range 0-2, using 0"}));
    CSndCategory* seven = SndCategoryFind(SndNameToId("seven"));
    EXPECT_EQ(seven->soundType, 0);
    EXPECT_EQ(seven->mode3d, 0);
    EXPECT_EQ(SndCategoryFind(SndNameToId("eightchr"))->id, SND_CATEGORY_DEFAULT);
}

TEST_F(SndTest, WithoutACategoryFileSoundsGetFourEightTwelve) {
    const std::u16string missing = MissingPath();
    const wchar* paths[] = {nullptr, u"", missing.c_str()};
    for (const wchar* path : paths) {
        SndCategoryDestroyAll();
        SndLoadCategories(path);
        const CSndCategory* c = SndCategoryGetOrCreate(0x30000042);
        EXPECT_EQ(c->minSounds, 4);
        EXPECT_EQ(c->limit, 8);
        EXPECT_EQ(c->maxSounds, 12);
    }
    EXPECT_EQ(Errors(), std::vector<std::u16string>{u"Sound: Failed to load category init file " + missing});
}

TEST_F(SndTest, PresetsInFileOrderWithDefaultsForLeftOutKeys) {
    EXPECT_EQ(SndLoadReverbPresets(nullptr), 0);
    EXPECT_EQ(SndLoadReverbPresets(MissingPath().c_str()), 0);
    const std::u16string path = WriteProfile(175191, u"[Hall]\nRoomEffect=-500\nDecayTime=3.5\n"
                                                     u"[Cave]\nReverbPan=0.5, -0.5, 0.25\n[Empty]\n");
    ASSERT_EQ(SndLoadReverbPresets(path.c_str()), 1);
    const std::vector<SndReverbPreset>& presets = SndGetReverbPresets();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].room, -500);
    EXPECT_FLOAT_EQ(presets[0].decayTime, 3.5f);
    EXPECT_EQ(presets[0].reflections, -2602);
    EXPECT_FLOAT_EQ(presets[1].reverbPan[0], 0.5f);
    EXPECT_FLOAT_EQ(presets[1].reverbPan[1], -0.5f);
    EXPECT_FLOAT_EQ(presets[1].reverbPan[2], 0.25f);
    EXPECT_EQ(std::memcmp(&presets[2], &SND_REVERB_DEFAULT, sizeof(SndReverbPreset)), 0);
    EXPECT_EQ(Errors().size(), 1u); // the missing file
}

} // namespace
