// VnTabardTest.cpp: the guild tabard designer over a scripted guild: the accept button against rank, gold and
// the guild's current cape, the pickers' words, the arrows' wrapping, randomizing, a server cape out of
// range, the request and its outcomes, and the layouts in and out of a guild.
#include "Vq/Ui/Game/Vendor/VnTabard.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Tests/GrTextureTestFiles.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"

#include <array>
#include <deque>
#include <optional>

namespace {

using Cape = std::array<uint32_t, VN_GUILD_CAPE_WORDS>;

// Scripted guild state behind the designer's guild calls. The lambdas installed in SetUp capture
// nothing, so they reach the running test's world through Current(), a function-local static
// returned by reference so that SetUp and TearDown can assign to it. A test may change a field
// while the page is open; the next call reads the new value.
struct VnGuildWorld {
    uint32_t guild = 4, rank = 5;
    std::optional<Cape> cape;
    std::deque<uint32_t> randoms; // 0 once used up
    std::vector<std::pair<uint32_t, Cape>> sent;
    bool refuse = false;
    static VnGuildWorld*& Current() {
        static VnGuildWorld* s_world;
        return s_world;
    }
};

constexpr uint32_t PRICE = 1000;
// Background colour 3 at brightness 9, pattern colour 5 at 2, emblem colour 15 at 15; pattern 4 variant 7;
// emblem 20; flags 1.
constexpr Cape GUILD_CAPE = {0x39, 0x52, 0xFF, 4, 7, 20, 1};

// Adds the guild calls and one designer page to the unlock fixture. Each test adjusts m_guild and
// m_world, calls Open, drives the page by clicks, notifies and broadcasts, then reads back the
// design, the accept state or the recorded requests.
class VnTabardTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
        VnGuildWorld::Current() = &m_guild;
        m_guildCalls.ownGuild = [] { return VnGuildWorld::Current()->guild; };
        m_guildCalls.ownRank = [] { return VnGuildWorld::Current()->rank; };
        // Without a cape the lambda returns false and leaves the caller's buffer untouched, so the
        // result must be checked before the words are used.
        m_guildCalls.ownCape = [](uint32_t* cape) {
            const auto& own = VnGuildWorld::Current()->cape;
            if (!own) return false;
            std::copy(own->begin(), own->end(), cape);
            return true;
        };
        // A refusal records nothing, so an empty sent list proves the request was turned down.
        // Otherwise the words are copied out, because the caller's buffer need not outlive the
        // call.
        m_guildCalls.sendTabard = [](uint32_t price, const uint32_t* cape) {
            if (VnGuildWorld::Current()->refuse) return false;
            Cape sent;
            std::copy(cape, cape + VN_GUILD_CAPE_WORDS, sent.begin());
            VnGuildWorld::Current()->sent.push_back({price, sent});
            return true;
        };
        m_guildCalls.random = [] {
            auto& randoms = VnGuildWorld::Current()->randoms;
            if (randoms.empty()) return 0u;
            const uint32_t value = randoms.front();
            randoms.pop_front();
            return value;
        };
        // The table is handed over by address, so m_guildCalls has to stay alive and in place
        // until TearDown passes nullptr.
        VnGuildSetCallsForTest(&m_guildCalls);
        // By default the guild has a cape and the player carries exactly the price. Accept is then
        // held back only by the design matching that cape, and a single changed word enables it.
        m_guild.cape = GUILD_CAPE;
        m_world.goldCarried = PRICE;
    }
    // The base goes first, while the guild table and its world still stand for anything that calls
    // them during teardown. Clearing Current() before the table is removed would leave the lambdas
    // a null pointer to follow.
    void TearDown() override {
        VnUnlockTest::TearDown();
        VnGuildSetCallsForTest(nullptr);
        VnGuildWorld::Current() = nullptr;
    }
    // Creates the page as the frame's service page would, from a transaction record passed by
    // address. The record is a local, so the page must take what it needs from it before Open
    // returns. PRICE comes back later as the price in the sent request.
    void Open() {
        const VnServiceRecord record = {CHAR_TRANSACTION_GUILD_TABARD, {5, PRICE, 1}, 0, 0, nullptr};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(CHAR_TRANSACTION_GUILD_TABARD),
                                 (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, 500});
        });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t PickerChild(uint32_t picker, uint32_t code) { return FrameGetChild(Child(picker), code); }
    void Click(uint32_t button) {
        InContext([&] { CtlBtnClick(button); });
    }
    bool Acceptable() { return FrameIsEnabled(Child(VN_TABARD_CHILD_ACCEPT)) != 0; }
    // The design as the pickers hold it.
    Cape Design() {
        // The three pickers write into one shared array, each filling in its own words. Starting
        // from zeros makes a word that no picker wrote show up as 0; flags of 1 in the result
        // therefore prove that a picker carries them through.
        Cape cape = {};
        InContext([&] {
            for (uint32_t code : {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_PATTERN, VN_TABARD_CHILD_EMBLEM})
                FrameSendMsg(Child(code), VN_TABARD_PICKER_MSG_WRITE, 0, cape.data());
        });
        return cape;
    }

    VnGuildWorld m_guild;
    VnGuildCalls m_guildCalls = {};
    uint32_t m_page = 0;
};

} // namespace

// Patterns run 0 to 8 and variants 0 to 31. The small arrows step the variant and carry into the
// pattern at either end: 3/31 goes right to 4/0, and 0/0 goes left to 8/31. The large arrows step
// the pattern alone, so 8/9 goes right to 0/9 with the variant kept.
TEST(VnTabardPattern, ArrowsWrapPatternAndVariant) {
    struct Case {
        uint32_t button, pattern, variant, wantPattern, wantVariant;
    } cases[] = {
        {VN_TABARD_PATTERN_CHILD_LEFT, 0, 0, 8, 31},      {VN_TABARD_PATTERN_CHILD_RIGHT, 8, 31, 0, 0},
        {VN_TABARD_PATTERN_CHILD_LEFT, 3, 0, 2, 31},      {VN_TABARD_PATTERN_CHILD_RIGHT, 3, 31, 4, 0},
        {VN_TABARD_PATTERN_CHILD_LEFT, 3, 5, 3, 4},       {VN_TABARD_PATTERN_CHILD_RIGHT, 3, 5, 3, 6},
        {VN_TABARD_PATTERN_CHILD_LEFT_LARGE, 0, 9, 8, 9}, {VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, 8, 9, 0, 9},
    };
    for (const Case& c : cases) {
        uint32_t pattern = c.pattern, variant = c.variant;
        VnTabardPatternStep(c.button, &pattern, &variant);
        EXPECT_EQ(pattern, c.wantPattern) << c.button << " from " << c.pattern << "/" << c.variant;
        EXPECT_EQ(variant, c.wantVariant) << c.button << " from " << c.pattern << "/" << c.variant;
    }
}

// Each word is reduced by its own range: colours by 256 (300 becomes 44), the pattern by 9 (12
// becomes 3), the variant by 32 (40 becomes 8) and the emblem by 172 (200 becomes 28). The flags
// word passes through unchanged, whatever its value.
TEST(VnTabardCape, ServerValuesWrapIntoThePickersRanges) {
    uint32_t cape[VN_GUILD_CAPE_WORDS] = {300, 0x1FF, 255, 12, 40, 200, 0xABCD};
    VnTabardCapeInRange(cape);
    const uint32_t want[VN_GUILD_CAPE_WORDS] = {44, 0xFF, 255, 3, 8, 28, 0xABCD};
    for (unsigned i = 0; i < VN_GUILD_CAPE_WORDS; ++i) EXPECT_EQ(cape[i], want[i]) << "word " << i;
}

// Accept depends on comparing the design with the guild's cape, not on whether a button was ever
// pressed. Variant 7 stepped right to 8 enables it, and stepping back to 7 disables it again.
TEST_F(VnTabardTest, DesignStartsAsTheGuildCapeAndAcceptWaitsForAChange) {
    Open();
    EXPECT_EQ(Design(), GUILD_CAPE);
    EXPECT_FALSE(Acceptable()); // the same cape again
    Click(PickerChild(VN_TABARD_CHILD_PATTERN, VN_TABARD_PATTERN_CHILD_RIGHT));
    EXPECT_EQ(Design()[VN_TABARD_WORD_VARIANT], 8u);
    EXPECT_TRUE(Acceptable());
    Click(PickerChild(VN_TABARD_CHILD_PATTERN, VN_TABARD_PATTERN_CHILD_LEFT));
    EXPECT_FALSE(Acceptable()); // back to the guild's cape
}

TEST_F(VnTabardTest, AcceptNeedsRankFiveGoldAndAGuild) {
    struct Case {
        const char* what;
        uint32_t rank, gold;
        bool want;
    } cases[] = {
        {"leader with the price", 5, PRICE, true},
        {"rank 4", 4, PRICE, false},
        {"one gold short", 5, PRICE - 1, false},
    };
    m_guild.cape.reset(); // no cape yet: any design differs
    for (const Case& c : cases) {
        // Rank and gold are set before Open so that the page's first accept state is what gets
        // tested, without help from a broadcast.
        m_guild.rank = c.rank;
        m_world.goldCarried = c.gold;
        Open();
        EXPECT_EQ(Acceptable(), c.want) << c.what;
        // The page is destroyed in each round so that the next Open builds a new one under the
        // same parent and child code.
        InContext([&] { FrameDestroy(m_page); });
    }
    // A rank or gold change is seen at once.
    m_guild.rank = 4;
    m_world.goldCarried = PRICE;
    Open();
    EXPECT_FALSE(Acceptable());
    // The world changes before the message goes out, because a handler that asks the guild calls
    // for the rank must already find the new one. The gold change below keeps the same order.
    m_guild.rank = 5;
    Broadcast(UI_MSG_GUILD_RANK, {5});
    EXPECT_TRUE(Acceptable());
    m_world.goldCarried = 10;
    Broadcast(UI_MSG_ITEM_0EC, {1, 10});
    EXPECT_FALSE(Acceptable());
}

// A draw is reduced by 172, and if it lands on the current emblem the next one is taken, wrapping
// at the end. With emblem 20, drawing 192 gives 20 and so 21; with emblem 171, drawing 171 gives
// 172, which wraps to 0. Drawing 50 differs already and is kept.
TEST_F(VnTabardTest, RandomizeNeverKeepsTheEmblem) {
    struct Case {
        uint32_t current, random, want;
    } cases[] = {{20, 20, 21}, {20, 20 + 172, 21}, {171, 171, 0}, {20, 50, 50}};
    for (const Case& c : cases) {
        Cape cape = GUILD_CAPE;
        cape[VN_TABARD_WORD_EMBLEM] = c.current;
        m_guild.cape = cape;
        Open();
        // Colours take six values, the pattern two, then the emblem its one.
        m_guild.randoms = {1, 2, 3, 4, 5, 6, 10, 40, c.random};
        Click(Child(VN_TABARD_CHILD_RANDOM));
        const Cape design = Design();
        EXPECT_EQ(design[VN_TABARD_WORD_EMBLEM], c.want) << c.current << " drawing " << c.random;
        EXPECT_EQ(design[VN_TABARD_WORD_BACKGROUND], 2u << 4 | 1) << "brightness first, then colour";
        EXPECT_EQ(design[VN_TABARD_WORD_EMBLEM_COLOR], 4u << 4 | 3);
        EXPECT_EQ(design[VN_TABARD_WORD_PATTERN_COLOR], 6u << 4 | 5);
        EXPECT_EQ(design[VN_TABARD_WORD_PATTERN], 1u);
        EXPECT_EQ(design[VN_TABARD_WORD_VARIANT], 8u);
        EXPECT_EQ(design[VN_TABARD_WORD_FLAGS], 1u) << "the guild cape's flags stay";
        InContext([&] { FrameDestroy(m_page); });
    }
}

// Each word but the flags is its GUILD_CAPE value plus one full range, for example pattern 13 for
// 4 and emblem 192 for 20. Accept must compare with the reduced cape; against the raw words an
// untouched design would already count as changed.
TEST_F(VnTabardTest, AServerCapeOutOfRangeIsReadWithinRange) {
    m_guild.cape = Cape{256 + 0x39, 256 + 0x52, 0xFF, 9 + 4, 32 + 7, 172 + 20, 1};
    Open();
    EXPECT_EQ(Design(), GUILD_CAPE);
    EXPECT_FALSE(Acceptable()) << "compared as the pickers read it";
}

TEST_F(VnTabardTest, ColourSlotsBrightnessAndGrid) {
    Open();
    // The emblem slot starts current: a grid pick changes the emblem colour.
    InContext([&] {
        // The notify is sent from the grid child, as a real pick would be. It replaces only the
        // high four bits of the current slot's word, so 0xFF becomes 0x7F and brightness 15 stays.
        FrameNotify(PickerChild(VN_TABARD_CHILD_COLOR, VN_TABARD_COLOR_CHILD_GRID),
                    GM_CTL_COLOR_PICK_NOTIFY_PICKED, 7, 0);
    });
    EXPECT_EQ(Design()[VN_TABARD_WORD_EMBLEM_COLOR], 0x7Fu);
    EXPECT_TRUE(Acceptable()) << "the page heard of the change";
    Click(PickerChild(VN_TABARD_CHILD_COLOR, VN_TABARD_COLOR_SLOT_BACKGROUND));
    int32_t shown = -1;
    InContext([&] {
        shown = CtlSliderGetValue(PickerChild(VN_TABARD_CHILD_COLOR, VN_TABARD_COLOR_CHILD_BRIGHTNESS));
    });
    EXPECT_EQ(shown, 9) << "the slider shows the background's brightness";
    InContext([&] {
        // The slider changes only the low four bits of the slot chosen last: background 0x39
        // becomes 0x3C. The later grid pick of 1 with the pattern slot current turns 0x52 into
        // 0x12, keeping brightness 2.
        FrameNotify(PickerChild(VN_TABARD_CHILD_COLOR, VN_TABARD_COLOR_CHILD_BRIGHTNESS),
                    CTL_SLIDER_NOTIFY_CHANGED, 12, 0);
    });
    Click(PickerChild(VN_TABARD_CHILD_COLOR, VN_TABARD_COLOR_SLOT_PATTERN));
    InContext([&] {
        FrameNotify(PickerChild(VN_TABARD_CHILD_COLOR, VN_TABARD_COLOR_CHILD_GRID),
                    GM_CTL_COLOR_PICK_NOTIFY_PICKED, 1, 0);
    });
    const Cape design = Design();
    EXPECT_EQ(design[VN_TABARD_WORD_BACKGROUND], 0x3Cu);
    EXPECT_EQ(design[VN_TABARD_WORD_PATTERN_COLOR], 0x12u);
    // A grid index past the 16 colours changes nothing.
    InContext([&] {
        FrameNotify(PickerChild(VN_TABARD_CHILD_COLOR, VN_TABARD_COLOR_CHILD_GRID),
                    GM_CTL_COLOR_PICK_NOTIFY_PICKED, 16, 0);
    });
    EXPECT_EQ(Design(), design);
}

TEST_F(VnTabardTest, EmblemPressedBecomesTheEmblem) {
    Open();
    const uint32_t view = PickerChild(VN_TABARD_CHILD_EMBLEM, VN_TABARD_EMBLEM_CHILD_LIST);
    InContext([&] {
        // The list page's children are keyed by emblem index, so child 171 is the last of the 172
        // emblems. This covers the upper end of the range.
        FrameNotify(FrameGetChild(CtlViewGetPage(view), 171), VN_TABARD_EMBLEM_NOTIFY_PRESSED, 0, 0);
    });
    EXPECT_EQ(Design()[VN_TABARD_WORD_EMBLEM], 171u);
    EXPECT_TRUE(Acceptable());
}

// Follows one request through its states: sent and pending, failed and open to a retry, then sent
// again and done. The large right arrow moves pattern 4 to 5 and leaves variant 7, so the expected
// cape differs from the guild's in one word.
TEST_F(VnTabardTest, AcceptSendsTheDesignAndTheOutcomes) {
    Open();
    Click(PickerChild(VN_TABARD_CHILD_PATTERN, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE));
    Click(Child(VN_TABARD_CHILD_ACCEPT));
    ASSERT_EQ(m_guild.sent.size(), 1u);
    Cape want = GUILD_CAPE;
    want[VN_TABARD_WORD_PATTERN] = 5;
    EXPECT_EQ(m_guild.sent[0].first, PRICE);
    EXPECT_EQ(m_guild.sent[0].second, want);
    EXPECT_FALSE(Acceptable()) << "pending";
    // A failure re-enables accept and explains; another kind's outcome is not ours.
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_CUSTOMIZE, 3});
    EXPECT_FALSE(Acceptable());
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_GUILD_TABARD, 3});
    EXPECT_TRUE(Acceptable());
    EXPECT_NE(Child(VN_TABARD_CHILD_MESSAGE), 0u);
    EXPECT_EQ(m_closes, 0u);
    // An outcome nobody asked for closes nothing; a success after a request closes the page.
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_GUILD_TABARD});
    EXPECT_EQ(m_closes, 0u);
    Click(Child(VN_TABARD_CHILD_ACCEPT));
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_GUILD_TABARD});
    EXPECT_EQ(m_closes, 1u);
}

// When sendTabard returns false no outcome message will follow, so the page has to show its
// message during the click itself. Accept stays enabled, since nothing is pending and the design
// still differs.
TEST_F(VnTabardTest, ARefusedRequestExplainsAtOnce) {
    m_guild.refuse = true;
    Open();
    Click(PickerChild(VN_TABARD_CHILD_PATTERN, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE));
    Click(Child(VN_TABARD_CHILD_ACCEPT));
    EXPECT_TRUE(m_guild.sent.empty());
    EXPECT_NE(Child(VN_TABARD_CHILD_MESSAGE), 0u);
    EXPECT_TRUE(Acceptable());
}

// Guild 0 means no guild: the page offers help text 1037 and cancel but creates no accept button.
// Joining and leaving swap the layout on the open page. The cancel click only raises m_closes
// here, which is why the same page can go on being tested.
TEST_F(VnTabardTest, OutsideAGuildThePageWaitsForOne) {
    m_guild.guild = 0;
    Open();
    EXPECT_EQ(TextOf(Child(VN_TABARD_CHILD_HELP)), Coded([] { return std::u16string(TextGet(1037)); }));
    EXPECT_EQ(Child(VN_TABARD_CHILD_ACCEPT), 0u);
    EXPECT_NE(Child(VN_TABARD_CHILD_CANCEL), 0u);
    Click(Child(VN_TABARD_CHILD_CANCEL));
    EXPECT_EQ(m_closes, 1u);
    m_guild.guild = 4;
    Broadcast(UI_MSG_GUILD_OWN, {0, 0});
    EXPECT_NE(Child(VN_TABARD_CHILD_ACCEPT), 0u);
    EXPECT_EQ(Design(), GUILD_CAPE);
    EXPECT_EQ(TextOf(Child(VN_TABARD_CHILD_HELP)), Coded([] { return std::u16string(TextGet(1027)); }));
    m_guild.guild = 0;
    Broadcast(UI_MSG_GUILD_RESET, {});
    EXPECT_EQ(Child(VN_TABARD_CHILD_ACCEPT), 0u);
    EXPECT_NE(Child(VN_TABARD_CHILD_CANCEL), 0u);
}

TEST_F(VnTabardTest, ArrowButtonsWearTheirArrowCells) {
    // Pressed cells 1, 5, 7, 9 for kinds 1, 2, 4, 8 and 3 for kind 0; one lower while not pressed.
    const struct {
        uint32_t kind;
        unsigned pressed, released;
    } cells[] = {{VN_TABARD_ARROW_LEFT, 3, 2},
                 {VN_TABARD_ARROW_LEFT_LARGE, 1, 0},
                 {VN_TABARD_ARROW_RIGHT, 5, 4},
                 {VN_TABARD_ARROW_RIGHT_LARGE, 7, 6},
                 {VN_TABARD_ARROW_ZOOM, 9, 8}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(VnTabardArrowCell(c.kind, true), c.pressed);
        EXPECT_EQ(VnTabardArrowCell(c.kind, false), c.released);
    }
    // The designer's zoom and the pattern picker's four arrows carry the class.
    Open();
    InContext([&] {
        EXPECT_TRUE(FrameHasClass(Child(VN_TABARD_CHILD_ZOOM), VnTabardArrowProc));
        // The loop relies on the four arrow codes being consecutive, from the large left to the
        // large right one. The accept button is checked afterwards to show that the class test can
        // also fail.
        for (uint32_t code = VN_TABARD_PATTERN_CHILD_LEFT_LARGE; code <= VN_TABARD_PATTERN_CHILD_RIGHT_LARGE;
             ++code)
            EXPECT_TRUE(FrameHasClass(FrameGetChild(Child(VN_TABARD_CHILD_PATTERN), code), VnTabardArrowProc))
                << code;
        EXPECT_FALSE(FrameHasClass(Child(VN_TABARD_CHILD_ACCEPT), VnTabardArrowProc));
    });
}

// An emblem's scroll position is its column times 64, with the column counted within its row.
// Emblem 20 gives 1280; emblem 100 is 100 - 86 = 14 columns into the second row and gives 896.
TEST_F(VnTabardTest, TheEmblemViewScrollsToTheSelectedEmblem) {
    // The guild's emblem 20, 20 columns of 64 from the left of the first row; emblem 100 is column 14 of the
    // second (86 emblems a row).
    m_guild.cape = GUILD_CAPE;
    Open();
    const uint32_t picker = Child(VN_TABARD_CHILD_EMBLEM),
                   view = PickerChild(VN_TABARD_CHILD_EMBLEM, VN_TABARD_EMBLEM_CHILD_LIST);
    const auto position = [&] {
        CtlViewScrollData range = {};
        InContext([&] { CtlViewGetScrollH(view, &range); });
        return range.pos;
    };
    EXPECT_EQ(position(), 0) << "not before the timer";
    // The view needs a size before the passes run, as the scroll position depends on what fits in
    // it. The scroll comes from a timer, so the position is read only after several passes.
    InContext([&] {
        FrameSetRect(picker, {0, 0}, {320, 150});
        FrameSetRect(view, {0, 0}, {320, 150});
    });
    for (int i = 0; i < 3; ++i) RunPass(100);
    EXPECT_EQ(position(), 20 * 64);
    // Only the emblem word matters for this check. The cape goes straight to the emblem picker,
    // which shows that a new design read later scrolls the view again, not just the first one.
    const Cape other = {0, 0, 0, 0, 0, 100, 0};
    InContext([&] { FrameSendMsg(picker, VN_TABARD_PICKER_MSG_READ, (uintptr_t)other.data(), nullptr); });
    for (int i = 0; i < 3; ++i) RunPass(100);
    EXPECT_EQ(position(), 14 * 64);
}

namespace {

// A table of the character chunk set from its placeholder with some 32-bit words changed (record, word,
// value), made the table in use; no words: the placeholder again.
void VnTabardCharTable(unsigned number, const std::vector<std::array<uint32_t, 3>>& words) {
    const ConstTableList list = ConstCharTables();
    for (unsigned i = 0; i < list.count; ++i) {
        const ConstTable& table = list.tables[i];
        if (table.chunkId != CONST_CHUNK_CHAR + number) continue;
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        table.writePlaceholder(writer);
        for (const auto& [record, word, value] : words)
            memcpy(bytes.Ptr() + record * table.recordBytes + 4 * word, &value, 4);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(table.read(reader));
        table.commit();
        return;
    }
    FAIL() << "no table " << number;
}

// The layout art's cell a model shows (from its smallest u over the 256-texel row of 64-texel cells).
int VnTabardLayoutCell(HGrModel model) {
    const unsigned count = GrNullModelGetVertices(model, 0, nullptr, 0);
    std::vector<float> v(count * 5);
    GrNullModelGetVertices(model, 0, v.data(), count);
    float u = 1;
    for (size_t k = 3; k < v.size(); k += 5) u = std::min(u, v[k]);
    return (int)std::floor(u * 256 / 64);
}

} // namespace

TEST_F(VnTabardTest, EmblemElementsDrawTheBackTheTintedEmblemAndTheFrame) {
    // The layout art in one colour, emblem 1's art (128 x 128 with its levels) in another; guild colour 15
    // lightens its brightest step by 0.4.
    constexpr uint32_t layoutArt = 61201, emblemArt = 0x31001, layoutColour = 0xff102030,
                       emblemColour = 0xff406080;
    CGrTestFiles files;
    files.Put(CGrTestFiles::IdPath(layoutArt), CGrTestFiles::Image(256, 64, layoutColour));
    files.Put(CGrTestFiles::IdPath(emblemArt), CGrTestFiles::Image(128, 128, emblemColour, 0));
    uint32_t brightest;
    const float lighter = 0.4f;
    // The table helper takes 32-bit words, so the float's bits are copied unchanged; a cast would
    // store the converted number instead.
    memcpy(&brightest, &lighter, 4);
    // Declared before the tables are patched, so its destructor restores both even when an ASSERT
    // below returns early. The tables are shared, and a leftover patch would reach other tests.
    struct Placeholders { // the tables as every other test finds them, however this one ends
        ~Placeholders() {
            VnTabardCharTable(18, {});
            VnTabardCharTable(17, {});
        }
    } placeholders;
    ASSERT_NO_FATAL_FAILURE(VnTabardCharTable(18, {{1, 0, emblemArt}}));
    ASSERT_NO_FATAL_FAILURE(VnTabardCharTable(17, {{15, 5, brightest}}));
    Cape cape = GUILD_CAPE;
    cape[VN_TABARD_WORD_EMBLEM] = 1; // selected, and scrolled to the view's left edge
    m_guild.cape = cape;
    Open();
    const uint32_t picker = Child(VN_TABARD_CHILD_EMBLEM),
                   view = PickerChild(VN_TABARD_CHILD_EMBLEM, VN_TABARD_EMBLEM_CHILD_LIST);
    InContext([&] {
        FrameSetRect(m_parent, {0, 0}, {800, 600});
        FrameSetRect(picker, {0, 0}, {320, 150});
        FrameSetRect(view, {0, 0}, {320, 150});
    });
    for (int i = 0; i < 3; ++i) RunPass(100);
    // The reference: emblem 1's art without its top level, tinted with guild colour 15 at brightness 15.
    uint32_t tinted = 0;
    InContext([&] {
        // Repeats the expected steps on a separate texture. Removing level 0 leaves 64 x 64 of the
        // 128 x 128 art, the size of one cell. The tint is applied before the texture is
        // completed, and the handle is closed once the texel is read.
        HGrTexture art = GrTextureCreateFromFile(CGrTestFiles::IdPath(emblemArt).c_str(), 80);
        GrTextureRemoveLevel(art, 0);
        ConstColorTint tint;
        ConstColorGuildGetTint(0xFF, &tint);
        GrTextureAdjustColor(art, tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness);
        GrTextureComplete(art);
        tinted = GrNullTextureTexel(art, 1, 1);
        HandleClose(art);
    });
    // Without this check a tint that did nothing would still match, and the label "tinted emblem"
    // below would prove nothing.
    EXPECT_NE(tinted & 0xffffff, emblemColour & 0xffffff) << "the tint changes the art";
    // Each layer's models: the layout cell, or the emblem's texel.
    const auto layers = [&](uint32_t emblem) {
        std::vector<std::string> seen;
        InContext([&] {
            const uint32_t element = FrameGetChild(CtlViewGetPage(view), emblem);
            const CFrameContent& content = FrameFromId(element)->content;
            for (unsigned layer = 0; layer < content.m_layers.Count(); ++layer)
                for (unsigned i = 0; i < content.m_layers[layer].Count(); ++i) {
                    HGrModel model = content.m_layers[layer][i];
                    const uint32_t texel = GrNullModelTexel(model, 0, 1, 1);
                    char line[48];
                    if (texel == layoutColour)
                        snprintf(line, sizeof line, "%u: cell %d", layer, VnTabardLayoutCell(model));
                    else
                        snprintf(line, sizeof line, "%u: %s", layer,
                                 texel == tinted ? "tinted emblem" : "other");
                    seen.push_back(line);
                }
        });
        return seen;
    };
    // Emblem 1, selected: the back (cell 2), the emblem, the selection (cell 1), the frame (cell 0); emblem 2
    // (no art, not selected): the back and the frame.
    EXPECT_EQ(layers(1),
              (std::vector<std::string>{"0: cell 2", "1: tinted emblem", "2: cell 1", "3: cell 0"}));
    // Layer 1 stays empty without emblem art, so the numbering skips it. With no selection to
    // draw, the frame takes layer 2 instead of 3.
    EXPECT_EQ(layers(2), (std::vector<std::string>{"0: cell 2", "2: cell 0"}));
}
