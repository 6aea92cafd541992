// PrefStoreTest.cpp: range rules, broadcasts, delayed saves on a hand-driven clock, the adapter's
// graphics defaults and the local copy.
#include "Vq/Pref/Tests/PrefTestSupport.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Profile.h"
#include "Base/Services/Tests/ServicesTestSupport.h"
#include "Vq/Lang/Lang.h"
#include "Vq/Param/Param.h"

#include <fstream>

namespace {

TEST_F(PrefTest, ValuesAreClampedByTheirRows) {
    Initialize();
    struct Case {
        uint32_t pref, value, stored;
    };
    // An out-of-range value does not always go to the nearest limit: 639 rises to 640, but a field
    // of view of 120 becomes 50, the same as 49 does, and a bag page of 15 becomes 0.
    const Case cases[] = {
        {PREF_VALUE_SCREEN_SIZE_X, 639, 640},      {PREF_VALUE_SCREEN_SIZE_X, 5000, 5000},
        {PREF_VALUE_CAMERA_FOV, 120, 50},          {PREF_VALUE_CAMERA_FOV, 49, 50},
        {PREF_VALUE_CAMERA_FOV, 80, 80},           {PREF_VALUE_WINDOW_SIZE_Y, 3, 20},
        {PREF_VALUE_FULLSCREEN_GAMMA, 0x38001, 0}, {PREF_VALUE_STORAGE_BAG_PAGE, 15, 0},
        {PREF_VALUE_WINDOW_POS_X, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        PrSetValue(c.pref, c.value);
        EXPECT_EQ(PrGetValue(c.pref), c.stored) << c.pref << " " << c.value;
    }
}

TEST_F(PrefTest, TheLanguageRowsHaveRulesOfTheirOwn) {
    // Set before Initialize; the value 3 is what the file rules below must fall back to.
    LangSetSystemLanguageForTest(3);
    Initialize();
    struct Case {
        uint32_t pref, value, stored;
    };
    const Case cases[] = {{PREF_VALUE_LANGUAGE, 9, 9},
                          {PREF_VALUE_LANGUAGE, 17, 17},
                          {PREF_VALUE_LANGUAGE_AUDIO, 5, 5},
                          {PREF_VALUE_MOBILE_UI_SCALE, (uint32_t)-1, (uint32_t)-1}};
    for (const Case& c : cases) {
        // Values set by the client are kept as given, even the scale of -1. The substitutions
        // further down apply to PrefSetValueInternal with its last argument true.
        PrSetValue(c.pref, c.value);
        EXPECT_EQ(PrGetValue(c.pref), c.stored) << c.pref << " " << c.value;
    }
    PrefSetValueInternal(PREF_VALUE_LANGUAGE, 7, true); // from a file: simplified Chinese reads as English
    EXPECT_EQ(PrGetValue(PREF_VALUE_LANGUAGE), 0u);
    PrefSetValueInternal(PREF_VALUE_LANGUAGE, 12, true); // from a file: the system's language
    EXPECT_EQ(PrGetValue(PREF_VALUE_LANGUAGE), 3u);
    PrefSetValueInternal(PREF_VALUE_LANGUAGE_AUDIO, 8, true);
    EXPECT_EQ(PrGetValue(PREF_VALUE_LANGUAGE_AUDIO), 3u);
    PrefSetValueInternal(PREF_VALUE_MOBILE_UI_SCALE, 7, true);
    EXPECT_EQ(PrGetValue(PREF_VALUE_MOBILE_UI_SCALE), 2u);
}

TEST_F(PrefTest, AClientValueOutOfAStrictRangeIsFatal) {
    Initialize();
    // Unlike the rows clamped above, this one stops the program. The pattern is the text of the
    // failing check, so rewording that condition breaks the test.
    EXPECT_DEATH(PrSetValue(PREF_VALUE_VOL_MUSIC, 101), "clampedValue == clientValue");
}

TEST_F(PrefTest, EnumsReadThroughTheirTables) {
    Initialize();
    // Index and value differ: in this table index 0 holds -1 and index 1 holds 0.
    EXPECT_EQ(PrGetEnumIndex(PREF_ENUM_UI_SCALE), 1u); // the default value 0
    EXPECT_EQ(PrGetEnum(PREF_ENUM_UI_SCALE), 0);
    PrSetEnum(PREF_ENUM_UI_SCALE, -1);
    EXPECT_EQ(PrGetEnumIndex(PREF_ENUM_UI_SCALE), 0u);
    EXPECT_EQ(PrGetEnum(PREF_ENUM_UI_SCALE), -1);
    PrSetEnum(PREF_ENUM_UI_SCALE, 9); // not in the table
    EXPECT_EQ(PrGetEnumIndex(PREF_ENUM_UI_SCALE), 0u);
    ASSERT_EQ(m_broadcasts.size(), 1u); // the second set changed nothing
    EXPECT_EQ(m_broadcasts[0].msgId, (uint32_t)PREF_MSG_ENUM);
    // The payload is the index, 0, and not the value, -1.
    EXPECT_EQ(m_broadcasts[0].payload, 0u);
}

TEST_F(PrefTest, AFlagOfTheSameTruthChangesNothing) {
    Initialize();
    PrSetFlag(18, 1);
    // Flags are compared by truth: 2 equals the stored 1, so it is neither stored as 2 nor
    // broadcast nor scheduled for saving.
    PrSetFlag(18, 2);
    EXPECT_EQ(PrGetFlag(18), 1u);
    EXPECT_TRUE(m_broadcasts.empty());
    for (bool set : m_timerSet) EXPECT_FALSE(set);
    PrSetFlag(18, 0);
    ASSERT_EQ(m_broadcasts.size(), 1u);
    EXPECT_EQ(m_broadcasts[0].msgId, (uint32_t)PREF_MSG_FLAG);
    EXPECT_TRUE(m_timerSet[PREF_LOCATION_ACCT]);
}

TEST_F(PrefTest, SetValueBroadcastsEvenWithoutAChange) {
    Initialize();
    PrSetValue(PREF_VALUE_VOL_MUSIC, 75); // the default
    // Values differ from flags here: setting the same value again still broadcasts, but it
    // schedules no save.
    ASSERT_EQ(m_broadcasts.size(), 1u);
    EXPECT_EQ(m_broadcasts[0].msgId, (uint32_t)PREF_MSG_VALUE);
    EXPECT_EQ(m_broadcasts[0].payload, 75u);
    EXPECT_FALSE(m_timerSet[PREF_LOCATION_LOCAL]);
}

TEST_F(PrefTest, EmailIgnoresCaseSlotOrderDoesNot) {
    Initialize();
    PrSetString(PREF_STRING_EMAIL, u"Me@Example.org");
    // Lets the save of the first change run and clear its timer; otherwise the check that the
    // second set starts none would fail.
    Advance(3000);
    PrSetString(PREF_STRING_EMAIL, u"me@example.ORG");
    EXPECT_EQ(std::u16string(PrGetString(PREF_STRING_EMAIL)), u"Me@Example.org");
    EXPECT_FALSE(m_timerSet[PREF_LOCATION_LOCAL]);
    PrSetString(PREF_STRING_SLOT_ORDER, u"ab");
    PrSetString(PREF_STRING_SLOT_ORDER, u"AB");
    EXPECT_EQ(std::u16string(PrGetString(PREF_STRING_SLOT_ORDER)), u"AB");
    EXPECT_TRUE(m_broadcasts.empty()); // strings broadcast nothing
}

TEST_F(PrefTest, StringsKeepAtMost254Characters) {
    Initialize();
    // Longer text is cut and not refused: 300 characters in, 254 kept.
    const std::u16string text(300, u'a');
    PrSetString(PREF_STRING_EMAIL, text.c_str());
    EXPECT_EQ(StrLen(PrGetString(PREF_STRING_EMAIL)), 254u);
}

TEST_F(PrefTest, TwoChangesAFewSecondsApartSaveThreeSecondsAfterTheFirst) {
    Initialize();
    PrSetFlag(18, 0);
    const uint32_t first = m_nowMs;
    // The first change fixes the due time. The second, at 2900 ms, does not move it: nothing is
    // sent at 2999 ms, and at 3000 ms one block goes out for both.
    Advance(2900);
    PrSetFlag(21, 0);
    Advance(99);
    EXPECT_TRUE(m_sends.empty());
    Advance(1);
    ASSERT_EQ(m_sends.size(), 1u);
    EXPECT_EQ(m_sends[0].location, (uint32_t)PREF_LOCATION_ACCT);
    EXPECT_EQ(m_sends[0].atMs - first, 3000u);
    Advance(60000);
    EXPECT_EQ(m_sends.size(), 1u); // saved: nothing more is due
}

TEST_F(PrefTest, AWindowMovedEverySecondIsSavedEveryThirtySeconds) {
    Initialize();
    const uint32_t start = m_nowMs;
    for (int second = 0; second < 60; ++second) {
        // The first coordinate changes on every pass, so each call is a real change. Later moves
        // do not postpone the save: the one at 0 s is due at 30 s, and the next, made at 30 s
        // after that save, is due at 60 s. The clock wraps past 32 bits on the way, so times are
        // compared by difference.
        PrWindow record = {2, (float)second, 10, 100, 50};
        PrSetWindow(0, &record);
        Advance(1000);
    }
    ASSERT_EQ(m_sends.size(), 2u);
    EXPECT_EQ(m_sends[0].atMs - start, 30000u);
    EXPECT_EQ(m_sends[1].atMs - start, 60000u);
}

TEST_F(PrefTest, AFailedSendLeavesTheLocationDirty) {
    Initialize();
    m_sendResult = 0;
    PrSetFlag(18, 0);
    Advance(3000);
    // The attempt is recorded although it failed. The location stays pending from its first
    // change, now 3000 ms ago, so the next change is already due.
    ASSERT_EQ(m_sends.size(), 1u);
    m_sendResult = 1;
    PrSetFlag(21, 0); // still pending from the first change: due at once
    // Moving the clock by 0 still fires timers that are due exactly now.
    Advance(0);
    EXPECT_EQ(m_sends.size(), 2u);
}

TEST_F(PrefTest, PlaybackMarksNothing) {
    Initialize();
    m_playback = 1;
    PrSetFlag(18, 0);
    // Only the timers are checked: a change made during playback must not lead to a save.
    for (bool set : m_timerSet) EXPECT_FALSE(set);
}

TEST_F(PrefTest, TheAdapterChoosesTheGraphicsDefaults) {
    struct Case {
        uint32_t flags, mb;
        bool has;
        int32_t reflections, terrain, shadow;
        uint32_t post, lod;
    };
    // The last two rows show what the 0x100 bit decides: without it reflections fall from 2 to 0
    // and terrain from 3 to 1, while shadows and post-processing stay. Memory sets the texture
    // value: 8 gives 2, 16 gives 1, and 32 or more gives 0.
    const Case cases[] = {
        {0, 0, false, 0, 1, 1, 0, 2},         {0x100, 8, true, 0, 1, 1, 0, 2},
        {0x100, 16, true, 0, 2, 1, 0, 1},     {0x100, 32, true, 2, 2, 1, 0, 0},
        {0x8100, 33, true, 2, 3, 2, 0, 0},    {0x2008100, 64, true, 2, 3, 2, 1, 0},
        {0x2008000, 64, true, 0, 1, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.mb);
        // The defaults are chosen while the store starts, so each adapter needs a fresh start.
        PrefResetForTest();
        m_adapterFlags = c.flags;
        m_adapterMb = c.mb;
        m_hasAdapter = c.has;
        Initialize();
        EXPECT_EQ(PrGetEnum(PREF_ENUM_REFLECTIONS), c.reflections);
        EXPECT_EQ(PrGetEnum(PREF_ENUM_TERRAIN_QUALITY), c.terrain);
        EXPECT_EQ(PrGetEnum(PREF_ENUM_SHADOW_QUALITY), c.shadow);
        EXPECT_EQ(PrGetFlag(PREF_FLAG_POST_PROCESS), c.post);
        EXPECT_EQ(PrGetValue(PREF_VALUE_TEXTURE_LOD), c.lod);
    }
}

TEST_F(PrefTest, ChatLanguageModeAndPostProcessMask) {
    Initialize();
    PrSetChatLanguageMode(2);
    EXPECT_EQ(PrGetChatLanguageMode(), 2u);
    PrSetChatLanguageMode(0);
    EXPECT_EQ(PrGetChatLanguageMode(), 0u);
    PrSetChatLanguageMode(1);
    EXPECT_EQ(PrGetChatLanguageMode(), 1u);
    m_territory = 5;
    // The territory overrides the stored mode when it is read: 1 was set, yet 3 comes back.
    EXPECT_EQ(PrGetChatLanguageMode(), 3u);
    EXPECT_EQ(PrGetPostProcessMask(), 0x1Fu | 0x40u); // bloom and SSAO are on by default
    PrSetFlag(PREF_FLAG_POST_PROC_BLOOM_HD, 0);
    PrSetFlag(PREF_FLAG_POST_PROC_SSAO, 0);
    PrSetFlag(PREF_FLAG_POST_PROC_FXAA, 1);
    // From 0x5F, the two flags switched off take away 0x02 and 0x40, and the one switched on adds
    // 0x20.
    EXPECT_EQ(PrGetPostProcessMask(), 0x3Du);
}

TEST_F(PrefTest, WindowsPassToAndFromFramePlacements) {
    Initialize();
    PrSetWindowVisible(5, 1);
    // The record has one flag bit more than the placement, 0x7F against 0x3F, so the window is
    // made visible first. The coordinates change order: b takes the fourth number and d the
    // second, and the way back must undo that.
    const PrFramePlacement placement = {0x3F, {1, 2, 3, 4}};
    PrWindow record;
    PrWindowFromFrame(5, &placement, &record);
    EXPECT_EQ(record.flags, 0x7Fu);
    EXPECT_EQ(record.a, 1);
    EXPECT_EQ(record.b, 4);
    EXPECT_EQ(record.c, 3);
    EXPECT_EQ(record.d, 2);
    PrFramePlacement back;
    PrWindowToFrame(&record, &back);
    EXPECT_EQ(back.flags, 0x3Fu);
    EXPECT_EQ(back.f[0], 1);
    EXPECT_EQ(back.f[1], 2);
    EXPECT_EQ(back.f[3], 4);
}

TEST_F(PrefTest, ReadsBeforeInitializeAreFatal) {
    // A death test runs its statement in a child process, so the store here is still unstarted and
    // Initialize can follow.
    EXPECT_DEATH(PrGetFlag(0), "s_initialized");
    Initialize();
    EXPECT_DEATH(PrGetFlag(PREF_FLAGS), "pref < PREF_FLAGS");
    // The index has to be checked before the output pointer is used, since the pointer here is
    // null.
    EXPECT_DEATH(PrGetWindow(PREF_WINDOWS, nullptr), "pref < PREF_WINDOWS");
}

// ---- The local copy ----

TEST_F(PrefTest, TheLocalCopyComesBack) {
    Initialize();
    PrSetValue(PREF_VALUE_VOL_MUSIC, 33);
    PrSetFlag(PREF_FLAG_VERTICAL_SYNC, 0);
    PrSetEnum(PREF_ENUM_FPS_LIMIT, 2);
    PrSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Ayla");
    PrSetValue(PREF_VALUE_PREGAME_SCENE, 4);
    // Saves at once without waiting for the timer, and the pending timer has to be cancelled with
    // it.
    PrFlushLocal();
    EXPECT_FALSE(m_timerSet[PREF_LOCATION_LOCAL]);

    // Drops the values in memory, so what is read after the restart can only come from the saved
    // copy.
    PrefResetForTest();
    Initialize();
    EXPECT_EQ(PrGetValue(PREF_VALUE_VOL_MUSIC), 33u);
    EXPECT_EQ(PrGetFlag(PREF_FLAG_VERTICAL_SYNC), 0u);
    EXPECT_EQ(PrGetEnum(PREF_ENUM_FPS_LIMIT), 2);
    EXPECT_EQ(std::u16string(PrGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"Ayla");
    EXPECT_EQ(PrGetValue(PREF_VALUE_PREGAME_SCENE), 4u);
    for (bool set : m_timerSet) EXPECT_FALSE(set); // loading marks nothing

    PrefResetForTest();
    // The copy is still on disk, but with this parameter set the start must ignore it and use the
    // default of 75.
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    Initialize();
    EXPECT_EQ(PrGetValue(PREF_VALUE_VOL_MUSIC), 75u);
}

TEST_F(PrefTest, AFirstRunWithoutALocalCopyLogsNoError) {
    // The handler is a plain function pointer, so the lambda cannot capture; a static counter is
    // visible to it without capturing. It is zeroed by hand because it outlives a single run of
    // the test.
    static unsigned s_errors;
    s_errors = 0;
    const FLogHandler count = [](unsigned severity, const wchar*) -> unsigned {
        if (severity == LOG_ERROR) ++s_errors;
        return 0;
    };
    LogAddHandler(count);
    Initialize();
    LogRemoveHandler(count);
    EXPECT_EQ(s_errors, 0u);
    EXPECT_EQ(PrGetValue(PREF_VALUE_VOL_MUSIC), 75u);
}

TEST_F(PrefTest, MappedRowsAreStoredByCodeBothWays) {
    // Each pair is a value and its stored code: 4 is written as 41 and must be read back as 4.
    static const PrefMapping scenes[] = {{3, 30}, {4, 41}};
    m_seams.getMapping = [](uint32_t pref, const PrefMapping** table, unsigned* count) {
        *table = pref == PREF_VALUE_PREGAME_SCENE ? scenes : scenes;
        *count = 2;
    };
    Initialize();
    PrSetValue(PREF_VALUE_PREGAME_SCENE, 4);
    EXPECT_EQ(PrefCodeOfValue(PREF_VALUE_PREGAME_SCENE), 41u);
    PrFlushLocal();
    // Read through the file layer, which serves the write even while it is still on its way to the disk.
    HProfile written = ProfileCreate();
    ASSERT_TRUE(ProfileLoad(written, m_localPath.c_str()));
    EXPECT_EQ(ProfileGetUnsigned(written, u"Prefs", u"PregameScene", 0, 0), 41u);
    HandleClose(written);
    PrefResetForTest();
    Initialize();
    EXPECT_EQ(PrGetValue(PREF_VALUE_PREGAME_SCENE), 4u);
}

TEST_F(PrefTest, AnEnumIndexFromTheFileIsBounded) {
    {
        // The enclosing braces close the file, and so flush it, before Initialize reads it.
        std::ofstream file(m_folder + "/Prefs.ini", std::ios::binary);
        file << ServicesUtf16(u"[Prefs]\r\nFpsLimit = 9\r\nUiScale = 4\r\n");
    }
    CServicesLogRecorder log;
    Initialize();
    // The file holds indexes, not values: 9 is past the end of this table and falls back to 0 with
    // one error, while 4 is a valid index for the other row and is kept.
    EXPECT_EQ(PrGetEnumIndex(PREF_ENUM_FPS_LIMIT), 0u);
    EXPECT_EQ(PrGetEnumIndex(PREF_ENUM_UI_SCALE), 4u);
    EXPECT_EQ(log.At(LOG_ERROR).size(), 1u);
}

TEST_F(PrefTest, UiSizeNormalResetsTheScales) {
    {
        std::ofstream file(m_folder + "/Prefs.ini", std::ios::binary);
        file << ServicesUtf16(u"[Prefs]\r\nUiScale = 4\r\nMobileUiScale = 0\r\n");
    }
    // Must be set before Initialize, where it overrides both scales just written to the file.
    ParamSetFlag(PARAM_UISIZENORMAL, 1);
    Initialize();
    EXPECT_EQ(PrGetEnum(PREF_ENUM_UI_SCALE), 0);
    EXPECT_EQ(PrGetValue(PREF_VALUE_MOBILE_UI_SCALE), 2u);
}

} // namespace
