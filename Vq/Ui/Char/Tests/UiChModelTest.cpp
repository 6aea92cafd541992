// UiChModelTest.cpp: the pregame character model over a scripted composite module and model engine: an
// appearance taken in place, a rebuilt composite that keeps the pose's time, the fade that stops animating
// at opacity 0, the restart in the first half of the idle, the starter outfit's preset, and a word no
// composite can be built from.
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChModelLocal.h"
#include "Vq/Ui/Char/Tests/UiChModelFake.h"

#include "Base/Rtl/Log.h"
#include "Vq/Char/CharData.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstLoad.h"
#include "Vq/Ui/Pregame/UiPregameSlots.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Runs a real UiChModel against the recording fake and checks both what the model reports and
// which engine calls it made. The fixture installs the fake's call table, collects logged errors
// in this vector, and then creates the model; the tests script an answer, call the model, and
// compare the recorded calls. A second fixture builds on the first and adds a scripted archive for
// the pregame slot functions, which dress the same model from a character summary. The model, the
// call table, the fake's vectors and this list are shared state, so a test clears a record before
// the step it wants to measure.
std::vector<std::string> s_uiChModelErrors;

class UiChModelTest : public ::testing::Test {
protected:
    // The fake is emptied and its table installed before the model is created, so that nothing the
    // model does can reach another table. The reference taken here is the one TearDown gives back.
    void SetUp() override {
        UiChModelFake::Reset();
        UiChModelSetCallsForTest(&s_uiChModelFakeCalls);
        s_uiChModelErrors.clear();
        LogAddHandler(Capture);
        m_model = new UiChModel();
        m_model->IncRef();
    }
    // The model is released while the fake table and the log handler are still in place, so calls
    // made on release are still answered by the fake. Only then is the table taken away.
    void TearDown() override {
        if (m_model) m_model->DecRef();
        LogRemoveHandler(Capture);
        UiChModelSetCallsForTest(nullptr);
    }
    static unsigned Capture(unsigned severity, const wchar* text) {
        if (severity != LOG_ERROR) return 0;
        std::string narrow;
        // Each character is cut to its low byte, which is enough for comparing plain ASCII
        // messages.
        for (const wchar* c = text; *c; ++c) narrow += (char)*c;
        s_uiChModelErrors.push_back(narrow);
        return 0;
    }
    UiChModel* m_model = nullptr;
};

TEST_F(UiChModelTest, AppearanceInPlaceKeepsModelAndAnimation) {
    m_model->SetAppearance(0x1234);
    ASSERT_TRUE(m_model->Model());
    const HModel first = m_model->Model();
    ASSERT_EQ(UiChModelFake::plays.size(), 1u);
    EXPECT_EQ(UiChModelFake::plays[0].flags, 0u) << "the first model starts its idle plainly";
    m_model->Update(0.5f, nullptr);
    // From here the fake answers that the composite took the new word itself, so the model has no
    // reason to build another.
    UiChModelFake::inPlace = 1;
    m_model->SetAppearance(0x1235);
    EXPECT_EQ(m_model->Model(), first);
    EXPECT_EQ(m_model->Appearance(), 0x1235u);
    EXPECT_EQ(UiChModelFake::plays.size(), 1u) << "the idle runs on";
    EXPECT_FLOAT_EQ(m_model->AnimationTime(), 0.5f);
    EXPECT_EQ(UiChModelFake::composites.size(), 1u);
}

// The fake's updateAppearance answers 0 here, so the second word forces a rebuild. The new model
// must start its idle and then be moved forward by the stored 0.75 s in a single step, or the pose
// would jump back to the start.
TEST_F(UiChModelTest, RebuiltCompositeContinuesAtTheStoredTime) {
    m_model->SetAppearance(0x1234);
    const uintptr_t oldModel = (uintptr_t)m_model->Model();
    const uintptr_t oldComposite = (uintptr_t)m_model->Composite();
    m_model->Update(0.75f, nullptr);
    // Drops the call made by the update above, so the one left to check comes from the rebuild.
    UiChModelFake::animates.clear();
    m_model->SetAppearance(0x5678);
    EXPECT_NE((uintptr_t)m_model->Model(), oldModel);
    EXPECT_EQ(UiChModelFake::closedModels, std::vector<uintptr_t>{oldModel});
    EXPECT_EQ(UiChModelFake::closedComposites, std::vector<uintptr_t>{oldComposite});
    ASSERT_EQ(UiChModelFake::plays.size(), 2u);
    EXPECT_EQ(UiChModelFake::plays[1].model, (uintptr_t)m_model->Model());
    EXPECT_EQ(UiChModelFake::plays[1].flags, 2u);
    ASSERT_EQ(UiChModelFake::animates.size(), 1u);
    EXPECT_EQ(UiChModelFake::animates[0].model, (uintptr_t)m_model->Model());
    EXPECT_FLOAT_EQ(UiChModelFake::animates[0].seconds, 0.75f);
    // The catch-up step passes no list: it only moves the pose and collects nothing to draw.
    EXPECT_FALSE(UiChModelFake::animates[0].collected);
    EXPECT_FLOAT_EQ(m_model->AnimationTime(), 0.75f);
}

TEST_F(UiChModelTest, FadedOutModelIsNotAnimatedWhileTimeCounts) {
    m_model->SetAppearance(0x1234);
    m_model->SetOpacity(0);
    // An eighth of a second takes the opacity from 1 to 0.5, a rate of 4 per second, and the alpha
    // sent for it is 128.
    m_model->Update(0.125f, nullptr);
    EXPECT_FLOAT_EQ(m_model->Opacity(), 0.5f);
    EXPECT_EQ(UiChModelFake::alphas, std::vector<uint32_t>{128});
    ASSERT_EQ(UiChModelFake::animates.size(), 1u) << "still visible at half opacity";
    UiChModelFake::animates.clear();
    // At that rate this step would take off 2, far more than the 0.5 left, so it checks the clamp
    // at 0.
    m_model->Update(0.5f, nullptr); // reaches 0, not past it
    m_model->Update(0.25f, nullptr);
    EXPECT_FLOAT_EQ(m_model->Opacity(), 0.0f);
    EXPECT_EQ(UiChModelFake::alphas.back(), 0u);
    EXPECT_TRUE(UiChModelFake::animates.empty());
    EXPECT_EQ(m_model->RenderCount(), 0u);
    // 0.125 + 0.5 + 0.25 s: the clock ran through the two updates that animated nothing, so a
    // model fading in again continues at the right moment.
    EXPECT_FLOAT_EQ(m_model->AnimationTime(), 0.875f);
}

TEST_F(UiChModelTest, RestartLandsInTheFirstHalfOfTheIdle) {
    // Both ends of the unsigned range are tried along with two neighbouring values, so an offset
    // that is not reduced properly would leave the range checked below.
    for (unsigned random : {0u, 49u, 50u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(random);
        m_model->SetAppearance(0x1234);
        m_model->RequestRestart();
        // Setting the appearance may itself animate a new model; clearing here leaves only the
        // restarting update's call.
        UiChModelFake::animates.clear();
        UiChModelFake::randoms = {random};
        m_model->Update(0.1f, nullptr);
        ASSERT_EQ(UiChModelFake::animates.size(), 1u);
        const float seconds = UiChModelFake::animates[0].seconds;
        EXPECT_GE(seconds, 0.0f);
        EXPECT_LT(seconds, 1.0f) << "the idle is 2 s long";
        // The clock is set to the point the restart landed on; the 0.1 s passed to the update is
        // not added.
        EXPECT_FLOAT_EQ(m_model->AnimationTime(), seconds);
        UiChModelFake::animates.clear();
        m_model->Update(0.1f, nullptr);
        // The request is used up by the update before, so this one advances by its plain elapsed
        // time.
        EXPECT_FLOAT_EQ(UiChModelFake::animates[0].seconds, 0.1f) << "only one update restarts";
    }
}

TEST_F(UiChModelTest, StarterOutfitTakesAListedPreset) {
    // Profession 4 goes into the word because the fake's starter ids contain it: the 40 in 2040
    // comes from here.
    const uint32_t appearance = CharDataAppearancePack(UI_CH_MODEL_PROPERTY_PROFESSION, 4);
    m_model->SetAppearance(appearance);
    const unsigned listedFirst = ConstCharGetModelPreset(0);
    struct Case {
        unsigned preset, random, colour;
    };
    // The random numbers are larger than a list index may be, and wrap at the eight presets: 9 % 8
    // picks entry 1.
    const Case cases[] = {
        {listedFirst, 0, listedFirst},                 // listed: kept
        {14, 2, ConstCharGetModelPreset(2)},            // not listed: a random listed one
        {0, 9, ConstCharGetModelPreset(9 % 8)},         // 0 ends the list, never a preset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        UiChModelFake::items.clear();
        UiChModelFake::randoms = {c.random};
        m_model->DressStarter(2, c.preset);
        ASSERT_EQ(UiChModelFake::items.size(), 3u) << "types 0, 1 and 3; type 2 has no starter item";
        for (const UiChModelFake::Item& item : UiChModelFake::items) EXPECT_EQ(item.colour, c.colour);
        // Chapter 2, profession 4, type 0: 2000 + 40 + 0. The last item is type 3 and so ends in
        // 43, both in its id and in its extra value.
        EXPECT_EQ(UiChModelFake::items[0].id, 2040u);
        EXPECT_EQ(UiChModelFake::items[2].id, 2043u);
        EXPECT_EQ(UiChModelFake::items[2].extra, 43u);
    }
    // One clear for each of the three dressings above, so outfits replace one another instead of
    // piling up.
    EXPECT_EQ(UiChModelFake::clears, 3u);

    UiChModelFake::items.clear();
    m_model->DressStarter(0, listedFirst); // a summary's chapter 0 reaches no starter table row
    EXPECT_TRUE(UiChModelFake::items.empty());
    EXPECT_EQ(s_uiChModelErrors.size(), 1u);
}

TEST_F(UiChModelTest, WordWithoutCompositeLeavesNoModel) {
    m_model->SetAppearance(0x1234);
    const uintptr_t oldModel = (uintptr_t)m_model->Model();
    // The next build fails. The old model must still be closed and both handles must read as null,
    // so that no later call uses a closed handle.
    UiChModelFake::buildable = 0;
    m_model->SetAppearance(0xBAD);
    EXPECT_FALSE(m_model->Model());
    EXPECT_FALSE(m_model->Composite());
    EXPECT_EQ(UiChModelFake::closedModels, std::vector<uintptr_t>{oldModel});
    ASSERT_EQ(s_uiChModelErrors.size(), 1u);
    // rfind with position 0 can only match at the start, so this asks whether the message begins
    // with the function's name.
    EXPECT_EQ(s_uiChModelErrors[0].rfind("UiChModel::SetAppearance", 0), 0u);
    UiChModelFake::animates.clear();
    m_model->Update(0.1f, nullptr);
    EXPECT_TRUE(UiChModelFake::animates.empty());
    // Starting from 1 shows that the outputs are really written with 0 when there is no model.
    float range[2] = {1, 1}, height = 1;
    m_model->GetHeightRange(range, &height);
    EXPECT_EQ(range[0] + range[1] + height, 0.0f);
}

// The fixture's table image (what the program compiles in): the composite fixture's first profession starts
// in its masked armour piece, so a character whose files are missing is dressed in something it can show.
TEST_F(UiChModelTest, FixtureImageDressesTheFirstProfessionInAnItemOfTheCompositeFixture) {
    TArray<uint8_t> image, placeholder;
    PackUiConstImage(&image);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
    // A copy of the fake table with one entry changed: the starter items now come from the loaded
    // constant tables while the rest stays scripted.
    UiChModelCalls calls = s_uiChModelFakeCalls;
    calls.starterItem = ConstItemGetStarter;
    UiChModelSetCallsForTest(&calls);
    m_model->SetAppearance(CharDataAppearancePack(UI_CH_MODEL_PROPERTY_PROFESSION, PACK_CPS_PROFESSIONS[0]));
    for (unsigned chapter = 1; chapter <= 5; ++chapter) {
        UiChModelFake::items.clear();
        m_model->DressStarter(chapter, ConstCharGetModelPreset(0));
        ASSERT_EQ(UiChModelFake::items.size(), 1u) << chapter;
        EXPECT_EQ(UiChModelFake::items[0].id, PACK_CPS_ID_ITEM_MASKED);
    }
    // The fixture's second profession has no starter item of type 0 in chapter 1, and the lookup
    // accepts a null pointer for the second value.
    EXPECT_EQ(ConstItemGetStarter(1, PACK_CPS_PROFESSIONS[1], 0, nullptr), 0u);
    // Both professions of the fixture's race have hair and skin colours for both sexes; other races none.
    for (const unsigned profession : PACK_CPS_PROFESSIONS) {
        for (const unsigned sex : {0u, 1u}) {
            unsigned hair = 0, skin = 0;
            ConstColorHairGet(PACK_CPS_RACE, sex, profession, &hair);
            ConstColorSkinGet(PACK_CPS_RACE, sex, profession, &skin);
            EXPECT_EQ(hair, 4u) << profession << " " << sex;
            EXPECT_EQ(skin, 4u) << profession << " " << sex;
        }
    }
    // Starts at 9 so that the 0 checked below must have been written by the call.
    unsigned otherRace = 9;
    ConstColorSkinGet(PACK_CPS_RACE + 1, 0, PACK_CPS_PROFESSIONS[0], &otherRace);
    EXPECT_EQ(otherRace, 0u);
    UiChModelSetCallsForTest(&s_uiChModelFakeCalls); // the model outlives this table
    // The loaded tables are global, so the placeholder goes back in for the tests that run after
    // this one.
    ConstImageWritePlaceholder(&placeholder);
    EXPECT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
}

// ---- The scene's slots

struct UiPregameSlotFake {
    static inline std::set<uint32_t> present; // content files in the archive
    static inline std::vector<uint32_t> queued;
    // Also checks the flags of each request, so every test that queues files covers them without a
    // check of its own.
    static void Queue(uint32_t count, const uint32_t* ids, uint32_t flags) {
        EXPECT_EQ(flags, UI_PREGAME_SLOT_DOWNLOAD_FLAGS);
        queued.insert(queued.end(), ids, ids + count);
    }
    static bool Ready(uint32_t fileId) { return present.count(fileId) != 0; }
};

class UiPregameSlotTest : public UiChModelTest {
protected:
    void SetUp() override {
        UiChModelTest::SetUp();
        UiPregameSlotFake::present.clear();
        UiPregameSlotFake::queued.clear();
    }
    // Builds a summary whose values can be told apart by position: item i gets colour 50 + i and
    // extra 60 + i.
    static UiChSummary Summary(uint32_t flagA, std::vector<uint32_t> ids, uint32_t chapter = 2) {
        UiChSummary summary;
        summary.appearance = CharDataAppearancePack(UI_CH_MODEL_PROPERTY_PROFESSION, 4);
        summary.chapter = chapter;
        summary.flagA = flagA;
        summary.equipmentCount = (uint32_t)ids.size();
        for (size_t i = 0; i < ids.size(); ++i) summary.equipment[i] = {ids[i], 50 + (uint32_t)i, 60 + (uint32_t)i};
        return summary;
    }
    static std::vector<uint32_t> ItemIds() {
        std::vector<uint32_t> ids;
        for (const UiChModelFake::Item& item : UiChModelFake::items) ids.push_back(item.id);
        return ids;
    }
    const UiPregameSlotFiles m_files = {UiPregameSlotFake::Queue, UiPregameSlotFake::Ready};
};

TEST_F(UiPregameSlotTest, PresentFilesDressFromTheSummaryFlagAShowsKinds17And19) {
    for (uint32_t id : {310u, 17010u, 19020u}) UiPregameSlotFake::present.insert(id);
    struct Case {
        uint32_t flagA;
        std::vector<uint32_t> items;
    };
    // By the fake's table, item 31 is of kind 14, 1701 of kind 17 and 1902 of kind 19. With flagA
    // 0 the last two are left off.
    const Case cases[] = {{0, {31}}, {1, {31, 1701, 1902}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flagA);
        UiChModelFake::items.clear();
        EXPECT_TRUE(UiPregameSlotSetUp(m_model, Summary(c.flagA, {31, 1701, 1902}), m_files));
        EXPECT_EQ(ItemIds(), c.items);
        EXPECT_EQ(UiChModelFake::items[0].colour, 50u);
        EXPECT_EQ(UiChModelFake::items[0].extra, 60u);
    }
    // The list covers both cases: the files of all three items are requested each time, even of
    // those flagA keeps off the model.
    EXPECT_EQ(UiPregameSlotFake::queued, (std::vector<uint32_t>{310, 17010, 19020, 310, 17010, 19020}));
}

TEST_F(UiPregameSlotTest, MissingFilesShowTheStarterOutfitUntilTheyArrive) {
    struct Case {
        uint32_t chapter;
        unsigned profession;
        uint32_t starterChapter;
    };
    // Profession 4 has no introducing chapter in the tables: chapter 0 falls back to 1.
    const Case cases[] = {{3, 4, 3}, {0, 4, ConstCharGetProfessionChapter(4) ? ConstCharGetProfessionChapter(4) : 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chapter);
        UiChModelFake::items.clear();
        // The summary's preset is not in the list, so a random entry is taken; scripting 0 makes
        // it the first one.
        UiChModelFake::randoms = {0};
        const UiChSummary summary = Summary(0, {31}, c.chapter);
        EXPECT_FALSE(UiPregameSlotSetUp(m_model, summary, m_files));
        ASSERT_FALSE(UiChModelFake::items.empty());
        // Type 0 of the starter outfit: chapter 3 and profession 4 give 3040.
        EXPECT_EQ(UiChModelFake::items[0].id, 1000 * c.starterChapter + 40);
        EXPECT_EQ(UiChModelFake::items[0].colour, ConstCharGetModelPreset(0)) << "preset 14 is not listed";
    }
    EXPECT_EQ(UiPregameSlotFake::queued, (std::vector<uint32_t>{310, 310}));

    const UiChSummary summary = Summary(0, {31, 1701});
    UiChModelFake::items.clear();
    const unsigned clears = UiChModelFake::clears;
    // With no file present the later dressing returns false and must leave the model as it is: a
    // clear here would strip the starter outfit with nothing to replace it.
    EXPECT_FALSE(UiPregameSlotDressLater(m_model, summary, m_files));
    EXPECT_TRUE(UiChModelFake::items.empty());
    EXPECT_EQ(UiChModelFake::clears, clears);
    // Files 310 and 17010 are what items 31 and 1701 need, so now the whole set is there.
    UiPregameSlotFake::present = {310, 17010};
    EXPECT_TRUE(UiPregameSlotDressLater(m_model, summary, m_files));
    EXPECT_EQ(UiChModelFake::clears, clears + 1);
    EXPECT_EQ(ItemIds(), (std::vector<uint32_t>{31, 1701})) << "the later dressing puts on every item";
    EXPECT_EQ(UiPregameSlotFake::queued.size(), 2u) << "nothing is requested again";
}

TEST_F(UiPregameSlotTest, HiddenAppearanceShowsWordZero) {
    UiChSummary summary = Summary(0, {});
    EXPECT_EQ(UiPregameSlotAppearance(summary), summary.appearance);
    // Setting property 4 to 3 beside the profession makes the slot show word 0 instead of the
    // summary's own word.
    summary.appearance |= CharDataAppearancePack(4, 3);
    EXPECT_EQ(UiPregameSlotAppearance(summary), 0u);
}

} // namespace
