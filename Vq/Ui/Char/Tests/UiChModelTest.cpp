// UiChModelTest.cpp: the pregame character model over a scripted composite module and model engine: an
// appearance taken in place, a rebuilt composite that keeps the pose's time, the fade that stops animating
// at opacity 0, the restart in the first half of the idle, the starter outfit's preset, and a word no
// composite can be built from.
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChModelLocal.h"

#include "Base/Rtl/Log.h"
#include "Vq/Char/CharData.h"
#include "Vq/Const/ConstChar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct UiChModelFake {
    static inline unsigned nextHandle = 0x100;
    static inline unsigned inPlace = 0;   // updateAppearance's answer
    static inline unsigned buildable = 1; // createPlayer gives a composite
    static inline std::vector<uintptr_t> composites, models, closedComposites, closedModels;
    struct Animate {
        uintptr_t model;
        float seconds;
        bool collected;
    };
    static inline std::vector<Animate> animates;
    struct Play {
        uintptr_t model;
        unsigned index;
        uint32_t flags;
    };
    static inline std::vector<Play> plays;
    static inline std::vector<uint32_t> alphas;
    struct Item {
        uint32_t id, colour, extra;
    };
    static inline std::vector<Item> items;
    static inline unsigned clears = 0;
    static inline std::vector<unsigned> randoms; // consumed in order; 0 once empty
    static inline std::vector<float> sizes;      // updateAppearance's size values in order

    static void Reset() {
        inPlace = 0;
        buildable = 1;
        composites.clear();
        models.clear();
        closedComposites.clear();
        closedModels.clear();
        animates.clear();
        plays.clear();
        alphas.clear();
        items.clear();
        clears = 0;
        randoms.clear();
        sizes.clear();
    }
    static HComposite Create(uint32_t, const MathVec3*, HModel* model) {
        if (!buildable) {
            *model = nullptr;
            return nullptr;
        }
        composites.push_back(nextHandle++);
        models.push_back(nextHandle++);
        *model = (HModel)models.back();
        return (HComposite)composites.back();
    }
    static unsigned Update(HComposite, uint32_t, float* size) {
        if (size) {
            *size = sizes.empty() ? 0 : sizes.front();
            if (!sizes.empty()) sizes.erase(sizes.begin());
        }
        return inPlace;
    }
    static void SetItem(HComposite, uint32_t id, uint32_t colour, uint32_t extra) { items.push_back({id, colour, extra}); }
    static void Clear(HComposite) { ++clears; }
    static void SetControlled(HComposite) {}
    static void CloseComposite(HComposite composite) { closedComposites.push_back((uintptr_t)composite); }
    static HModel Open(uint32_t) { return nullptr; }
    static void CloseModel(HModel model) { closedModels.push_back((uintptr_t)model); }
    static void Find(HModel, uint32_t, unsigned* count, unsigned* first) {
        *count = 1;
        *first = 3;
    }
    static float Seconds(HModel, unsigned) { return 2.0f; }
    static void PlayIndex(HModel model, unsigned index, uint32_t flags) { plays.push_back({(uintptr_t)model, index, flags}); }
    static void Animate(HModel model, float seconds, TArray<HGrModel>* list) {
        animates.push_back({(uintptr_t)model, seconds, list != nullptr});
    }
    static void SetPosition(HModel, const MathVec3*, const MathVec3*) {}
    static void SetAlpha(HModel, uint32_t alpha) { alphas.push_back(alpha); }
    static unsigned IsLoaded(HModel) { return 1; }
    static float Height(HModel) { return 80.0f; }
    static uint32_t Starter(unsigned chapter, unsigned profession, unsigned type, uint32_t* second) {
        *second = 40 + type;
        return type == 2 ? 0 : 1000 * chapter + 10 * profession + type; // no starter item of type 2
    }
    static unsigned Random() {
        if (randoms.empty()) return 0;
        const unsigned value = randoms.front();
        randoms.erase(randoms.begin());
        return value;
    }
};
const UiChModelCalls s_uiChModelFakeCalls = {
    UiChModelFake::Create,    UiChModelFake::Update,     UiChModelFake::SetItem,   UiChModelFake::Clear,
    UiChModelFake::SetControlled, UiChModelFake::CloseComposite, UiChModelFake::Open, UiChModelFake::CloseModel,
    UiChModelFake::Find,      UiChModelFake::Seconds,    UiChModelFake::PlayIndex, UiChModelFake::Animate,
    UiChModelFake::SetPosition, UiChModelFake::SetAlpha, UiChModelFake::IsLoaded,  UiChModelFake::Height,
    UiChModelFake::Starter,   UiChModelFake::Random,
    [](uint32_t) -> uint32_t { return 0; }, [](uint32_t) -> uint32_t { return 20; },
    [](uint32_t, uint32_t, uint32_t) -> uint32_t { return 0; }, [](unsigned, const uint32_t*, TArray<uint32_t>*) {},
    [] {},
};

std::vector<std::string> s_uiChModelErrors;

class UiChModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiChModelFake::Reset();
        UiChModelSetCallsForTest(&s_uiChModelFakeCalls);
        s_uiChModelErrors.clear();
        LogAddHandler(Capture);
        m_model = new UiChModel();
        m_model->IncRef();
    }
    void TearDown() override {
        if (m_model) m_model->DecRef();
        LogRemoveHandler(Capture);
        UiChModelSetCallsForTest(nullptr);
    }
    static unsigned Capture(unsigned severity, const wchar* text) {
        if (severity != LOG_ERROR) return 0;
        std::string narrow;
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
    UiChModelFake::inPlace = 1;
    m_model->SetAppearance(0x1235);
    EXPECT_EQ(m_model->Model(), first);
    EXPECT_EQ(m_model->Appearance(), 0x1235u);
    EXPECT_EQ(UiChModelFake::plays.size(), 1u) << "the idle runs on";
    EXPECT_FLOAT_EQ(m_model->AnimationTime(), 0.5f);
    EXPECT_EQ(UiChModelFake::composites.size(), 1u);
}

TEST_F(UiChModelTest, RebuiltCompositeContinuesAtTheStoredTime) {
    m_model->SetAppearance(0x1234);
    const uintptr_t oldModel = (uintptr_t)m_model->Model();
    const uintptr_t oldComposite = (uintptr_t)m_model->Composite();
    m_model->Update(0.75f, nullptr);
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
    EXPECT_FALSE(UiChModelFake::animates[0].collected);
    EXPECT_FLOAT_EQ(m_model->AnimationTime(), 0.75f);
}

TEST_F(UiChModelTest, FadedOutModelIsNotAnimatedWhileTimeCounts) {
    m_model->SetAppearance(0x1234);
    m_model->SetOpacity(0);
    m_model->Update(0.125f, nullptr);
    EXPECT_FLOAT_EQ(m_model->Opacity(), 0.5f);
    EXPECT_EQ(UiChModelFake::alphas, std::vector<uint32_t>{128});
    ASSERT_EQ(UiChModelFake::animates.size(), 1u) << "still visible at half opacity";
    UiChModelFake::animates.clear();
    m_model->Update(0.5f, nullptr); // reaches 0, not past it
    m_model->Update(0.25f, nullptr);
    EXPECT_FLOAT_EQ(m_model->Opacity(), 0.0f);
    EXPECT_EQ(UiChModelFake::alphas.back(), 0u);
    EXPECT_TRUE(UiChModelFake::animates.empty());
    EXPECT_EQ(m_model->RenderCount(), 0u);
    EXPECT_FLOAT_EQ(m_model->AnimationTime(), 0.875f);
}

TEST_F(UiChModelTest, RestartLandsInTheFirstHalfOfTheIdle) {
    for (unsigned random : {0u, 49u, 50u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(random);
        m_model->SetAppearance(0x1234);
        m_model->RequestRestart();
        UiChModelFake::animates.clear();
        UiChModelFake::randoms = {random};
        m_model->Update(0.1f, nullptr);
        ASSERT_EQ(UiChModelFake::animates.size(), 1u);
        const float seconds = UiChModelFake::animates[0].seconds;
        EXPECT_GE(seconds, 0.0f);
        EXPECT_LT(seconds, 1.0f) << "the idle is 2 s long";
        EXPECT_FLOAT_EQ(m_model->AnimationTime(), seconds);
        UiChModelFake::animates.clear();
        m_model->Update(0.1f, nullptr);
        EXPECT_FLOAT_EQ(UiChModelFake::animates[0].seconds, 0.1f) << "only one update restarts";
    }
}

TEST_F(UiChModelTest, StarterOutfitTakesAListedPreset) {
    const uint32_t appearance = CharDataAppearancePack(UI_CH_MODEL_PROPERTY_PROFESSION, 4);
    m_model->SetAppearance(appearance);
    const unsigned listedFirst = ConstCharGetModelPreset(0);
    struct Case {
        unsigned preset, random, colour;
    };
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
        EXPECT_EQ(UiChModelFake::items[0].id, 2040u);
        EXPECT_EQ(UiChModelFake::items[2].id, 2043u);
        EXPECT_EQ(UiChModelFake::items[2].extra, 43u);
    }
    EXPECT_EQ(UiChModelFake::clears, 3u);

    UiChModelFake::items.clear();
    m_model->DressStarter(0, listedFirst); // a summary's chapter 0 reaches no starter table row
    EXPECT_TRUE(UiChModelFake::items.empty());
    EXPECT_EQ(s_uiChModelErrors.size(), 1u);
}

TEST_F(UiChModelTest, WordWithoutCompositeLeavesNoModel) {
    m_model->SetAppearance(0x1234);
    const uintptr_t oldModel = (uintptr_t)m_model->Model();
    UiChModelFake::buildable = 0;
    m_model->SetAppearance(0xBAD);
    EXPECT_FALSE(m_model->Model());
    EXPECT_FALSE(m_model->Composite());
    EXPECT_EQ(UiChModelFake::closedModels, std::vector<uintptr_t>{oldModel});
    ASSERT_EQ(s_uiChModelErrors.size(), 1u);
    EXPECT_EQ(s_uiChModelErrors[0].rfind("UiChModel::SetAppearance", 0), 0u);
    UiChModelFake::animates.clear();
    m_model->Update(0.1f, nullptr);
    EXPECT_TRUE(UiChModelFake::animates.empty());
    float range[2] = {1, 1}, height = 1;
    m_model->GetHeightRange(range, &height);
    EXPECT_EQ(range[0] + range[1] + height, 0.0f);
}

} // namespace
