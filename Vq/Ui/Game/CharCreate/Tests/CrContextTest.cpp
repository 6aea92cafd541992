// CrContextTest.cpp: the creation context over real frames on a fake clock with the tables and requests
// scripted: the throttle of profession and colour requests, the chapter's profession rule, CanCreate and its
// broadcasts, the PvP mode flags, the refusals, and the appearance values (pack, ValueOf and IndexOf, the
// seeded random appearance).
#include "Vq/Ui/Game/CharCreate/Tests/CrTestSupport.h"

#include "Vq/Char/CharData.h"

#include "Base/Rtl/Random.h"

namespace {

class CrContextTest : public CrTest {};

// The preview request: 96 and the colour of every slot that has an equipment slot, in slot order.
std::string CrPreview(unsigned chapter, unsigned profession, uint32_t colour) {
    std::string out = "96 " + std::to_string(chapter) + " " + std::to_string(profession);
    for (unsigned equip : {4, 2, 3, 6, 5, 0, 1}) out += ", 132 " + std::to_string(equip) + " " + std::to_string(colour);
    return out;
}

// Profession A then B within 50 ms: A goes at once; B only after A settled and 50 ms after B was chosen.
TEST_F(CrContextTest, ASecondProfessionWaitsForTheAnswerAndFiftyMilliseconds) {
    CrContext& context = Make(false);
    Do([&] { context.RequestProfession(2); });
    const uint32_t dye = context.GetSlotColour(0);
    EXPECT_EQ(Sent(), CrPreview(0, 2, dye));
    EXPECT_TRUE(context.IsRequestPending());
    Pass(20);
    Do([&] { context.RequestProfession(3); });
    Pass(100);
    Do([&] { context.Update(); });
    EXPECT_EQ(Sent(), ""); // the answer to A has not come
    Do([&] { context.OnProfessionChanged(2); });
    EXPECT_EQ(context.GetProfession(), 2u);
    Do([&] { context.Update(); }); // 100 ms since B was chosen and settled: B goes
    EXPECT_EQ(Sent(), CrPreview(0, 3, dye));

    // Settled at once after a choice: B waits the 50 ms from its own choice.
    Do([&] { context.OnProfessionChanged(3); });
    Do([&] { context.RequestProfession(4); });
    Sent();
    Pass(10);
    Do([&] { context.RequestProfession(5); });
    Do([&] { context.OnProfessionChanged(4); });
    Pass(30);
    Do([&] { context.Update(); });
    EXPECT_EQ(Sent(), "");
    Pass(20);
    Do([&] { context.Update(); });
    EXPECT_EQ(Sent().substr(0, 6), "96 0 5");
}

// Five colour changes on different slots while a request is pending: one by one, lowest slot first, each
// after the previous answer and at least 500 ms after the last change or request.
TEST_F(CrContextTest, ColourRequestsGoOneByOneLowestSlotFirstFiveHundredMillisecondsApart) {
    CrContext& context = Make(false);
    Do([&] { context.RequestProfession(2); });
    Sent();
    const unsigned slots[] = {4, 1, 3, 0, 2};
    for (unsigned slot : slots) {
        Do([&] { context.SetSlotColour(slot, 3); });
        Pass(100);
    }
    EXPECT_EQ(context.GetPendingSlots(), 0x1Fu);
    for (unsigned slot = 0; slot < 5; ++slot) EXPECT_TRUE(context.IsSlotBusy(slot)) << slot;
    Do([&] { context.OnItemAdded(500); }); // the profession's answer: an item of equipment slot 0
    Do([&] { context.Update(); });
    EXPECT_EQ(Sent(), ""); // 100 ms since the last change
    Pass(399);
    Do([&] { context.Update(); });
    EXPECT_EQ(Sent(), "");
    Pass(1);
    Do([&] { context.Update(); });
    const unsigned equip[] = {4, 2, 3, 6, 5};
    EXPECT_EQ(Sent(), "132 4 3");
    for (unsigned slot = 1; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        Pass(600);
        Do([&] { context.Update(); });
        EXPECT_EQ(Sent(), ""); // the previous one is not answered
        Do([&] { context.OnItemAdded(500 + equip[slot - 1]); });
        EXPECT_EQ(context.GetCachedSlotItem(slot - 1), 500 + equip[slot - 1]);
        EXPECT_FALSE(context.IsSlotBusy(slot - 1));
        Do([&] { context.Update(); });
        EXPECT_EQ(Sent(), "132 " + std::to_string(equip[slot]) + " 3");
        EXPECT_EQ(context.GetSentSlots(), 1u << slot);
    }
    Do([&] { context.OnItemAdded(500 + equip[4]); });
    EXPECT_EQ(context.GetPendingSlots() | context.GetSentSlots(), 0u);
    Pass(1000);
    Do([&] { context.Update(); });
    EXPECT_EQ(Sent(), "");
}

// A postponement restarts the 500 ms: a second change 300 ms after the first request waits 500 ms from itself.
TEST_F(CrContextTest, APostponedColourWaitsFiveHundredMillisecondsFromItsChange) {
    CrContext& context = Make(false);
    Do([&] { context.SetSlotColour(0, context.GetSlotColour(0) == 2 ? 3 : 2); });
    EXPECT_EQ(Sent().substr(0, 4), "132 ");
    Do([&] { context.OnItemAdded(504); });
    Pass(300);
    Do([&] { context.SetSlotColour(1, context.GetSlotColour(1) == 2 ? 3 : 2); });
    EXPECT_EQ(Sent(), "");
    Pass(400);
    Do([&] { context.Update(); });
    EXPECT_EQ(Sent(), ""); // 700 ms after the request, 400 after the change
    Pass(100);
    Do([&] { context.Update(); });
    EXPECT_EQ(Sent().substr(0, 6), "132 2 ");
}

TEST_F(CrContextTest, ChangesThatSendNothing) {
    CrContext& context = Make(false);
    const uint32_t colour = context.GetSlotColour(1);
    Do([&] { context.SetSlotColour(1, colour); });
    EXPECT_EQ(Sent(), "");
    // Slots 7 and 8 keep their colour and never send.
    Do([&] { context.SetSlotColour(7, colour == 2 ? 3 : 2); });
    EXPECT_EQ(Sent(), "");
    EXPECT_FALSE(context.IsRequestPending());
    // A PvP character without an item in the slot: nothing sent, nothing pending.
    Do([&] { context.SetPvp(); });
    Do([&] { context.SetSlotColour(1, colour == 5 ? 6 : 5); });
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(context.GetPendingSlots(), 0u);
    // With the item there it is sent.
    m_equipped[2] = 77;
    Do([&] { context.SetSlotColour(1, colour == 8 ? 9 : 8); });
    EXPECT_EQ(Sent(), "132 2 " + std::to_string(colour == 8 ? 9 : 8));
}

TEST_F(CrContextTest, AChapterKeepsOnlyProfessionsOfItsOwn) {
    struct Case {
        unsigned profession;
        unsigned chapter;
        const char* sent;
    };
    const Case cases[] = {
        {5, 2, "96 2 1"}, // a core profession is not kept
        {7, 2, "96 2 7"}, // introduced by chapter 2
        {7, 3, "96 3 1"},
        {9, 3, "96 3 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profession);
        CrContext& context = Make(false);
        Do([&] { context.OnProfessionChanged(c.profession); });
        Do([&] { context.SetChapter(c.chapter); });
        EXPECT_EQ(Sent().substr(0, 6), c.sent);
        EXPECT_EQ(context.GetChapterIndex(), c.chapter - 1);
        EXPECT_EQ(CharDataAppearanceUnpack(CR_PROPERTY_RACE, context.GetWord()), c.chapter - 1);
    }
}

TEST_F(CrContextTest, ChapterChoicesAndRefusals) {
    CrContext& context = Make(false);
    Do([&] { context.SetFlags(CR_FLAG_MODE_CHAPTER1); });
    Do([&] { context.SetChapter(1); });
    EXPECT_EQ(context.GetChapterIndex(), 0u);
    EXPECT_TRUE(context.TestFlags(CR_FLAG_MODE_CHAPTER1));
    Do([&] { context.OnProfessionChanged(1); });
    Do([&] { context.SetChapter(2); });
    EXPECT_FALSE(context.TestFlags(CR_FLAG_MODE_CHAPTER1));
    Do([&] { context.OnProfessionChanged(1); });
    Broadcasts();
    Sent();
    // Chapter 0 keeps the chapter index and forgets a pending profession; 4 and above are refused.
    Do([&] { context.SetChapter(0); });
    EXPECT_EQ(context.GetChapterIndex(), 1u);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Broadcasts(), "chapter 0");
    for (unsigned chapter : {4u, 5u, 0xFFFFFFFFu}) {
        Do([&] { EXPECT_FALSE(context.SetChapter(chapter)); });
        EXPECT_EQ(context.GetChosenChapter(), 0u);
        EXPECT_EQ(context.GetChapterIndex(), 1u);
    }
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Broadcasts(), "");
    EXPECT_EQ(ErrorLines(), 3u);
}

TEST_F(CrContextTest, CanCreateFlipsAreBroadcastAndNeedNothingPending) {
    CrContext& context = Make(false);
    Broadcasts();
    Do([&] { context.SetNameValid(true); });
    EXPECT_TRUE(context.CanCreate());
    EXPECT_EQ(Broadcasts(), "can-create");
    Do([&] { context.RequestProfession(3); });
    EXPECT_FALSE(context.CanCreate());
    EXPECT_EQ(Broadcasts(), "can-create");
    Do([&] { context.SetSlotColour(0, context.GetSlotColour(0) == 2 ? 3 : 2); });
    Do([&] { context.OnProfessionChanged(3); });
    EXPECT_FALSE(context.CanCreate()); // the colour waits for the throttle
    EXPECT_EQ(Broadcasts(), "profession, property 3");
    Pass(500);
    Do([&] { context.Update(); });
    EXPECT_FALSE(context.CanCreate());
    Do([&] { context.OnItemAdded(504); });
    EXPECT_TRUE(context.CanCreate());
    EXPECT_EQ(Broadcasts(), "slot 0, can-create");
    Do([&] { context.SetNameValid(false); });
    Do([&] { context.SetNameValid(false); });
    EXPECT_EQ(Broadcasts(), "can-create");
}

TEST_F(CrContextTest, APvpCharacterHasNoModeFlagsAndRequestsWithoutAChapter) {
    CrContext& context = Make(true);
    EXPECT_TRUE(context.IsPvp());
    EXPECT_EQ(context.TestFlags(CR_FLAG_MODES), 0u);
    EXPECT_EQ(context.GetState(), 0u);
    EXPECT_EQ(Calls(), "pref 13 1, pref 15 0, pref 16 0, feminine " + std::to_string(context.GetSex()) + ", pref 14 1");
    Do([&] { context.SetNormal(); });
    Do([&] { context.SetFlags(CR_FLAG_MODES); });
    Do([&] { context.SetPvp(); });
    EXPECT_EQ(context.TestFlags(CR_FLAG_MODES), 0u);
    Do([&] { context.SetChapter(2); });
    EXPECT_EQ(Sent().substr(0, 6), "96 0 1");
}

TEST_F(CrContextTest, StepsSexAndPropertiesBroadcastOnlyChangesAndRefuseWhatPickersMayNotSet) {
    CrContext& context = Make(false);
    Broadcasts();
    Calls();
    Do([&] { context.SetState(1); });
    Do([&] { context.SetState(1); });
    EXPECT_EQ(Broadcasts(), "state");
    EXPECT_EQ(Calls(), "music 4 11");
    Do([&] { context.OnProfessionChanged(7); });
    EXPECT_EQ(Calls(), "music 4 17");
    Do([&] { EXPECT_FALSE(context.SetState(6)); });
    EXPECT_EQ(context.GetState(), 1u);
    const unsigned sex = context.GetSex();
    Do([&] { context.SetSex(sex); });
    Do([&] { context.SetSex(sex ^ 1); });
    EXPECT_EQ(Calls(), "feminine " + std::to_string(sex ^ 1));
    Broadcasts();
    for (unsigned property : {3u, 4u, 6u, 8u}) Do([&] { EXPECT_FALSE(context.SetProperty(property, 1)); });
    EXPECT_EQ(Broadcasts(), "");
    Do([&] { context.SetProperty(CR_PROPERTY_HEIGHT, 3); });
    Broadcasts();
    Do([&] { context.SetProperty(CR_PROPERTY_HEIGHT, 12); });
    EXPECT_EQ(CrHeightOf(context.GetWord()), -4);
    Do([&] { context.SetProperty(CR_PROPERTY_HEIGHT, 12); });
    EXPECT_EQ(Broadcasts(), "property 5");
}

// ---- Appearance values ----

TEST_F(CrContextTest, EveryPropertyPacksAndUnpacksOverItsRange) {
    const unsigned widths[CR_PROPERTIES] = {5, 5, 6, 4, 2, 4, 1, 5};
    uint32_t all = 0;
    for (unsigned property = 0; property < CR_PROPERTIES; ++property) {
        SCOPED_TRACE(property);
        for (uint32_t value = 0; value < (1u << widths[property]); ++value) {
            const uint32_t word = CharDataAppearancePack(property, value);
            EXPECT_EQ(CharDataAppearanceUnpack(property, word), value);
            for (unsigned other = 0; other < CR_PROPERTIES; ++other)
                if (other != property) EXPECT_EQ(CharDataAppearanceUnpack(other, word), 0u);
        }
        all |= CharDataAppearancePack(property, 0xFFFFFFFFu);
    }
    EXPECT_EQ(all, 0xFFFFFFFFu); // the eight fields cover the word without overlap
    for (int32_t height = -8; height <= 7; ++height)
        EXPECT_EQ(CrHeightOf(CharDataAppearancePack(CR_PROPERTY_HEIGHT, (uint32_t)height)), height);
    EXPECT_EQ(CrHeightOf(CharDataAppearancePack(CR_PROPERTY_HEIGHT, 12)), -4);
}

TEST_F(CrContextTest, FacesAreNumberedAcrossTheChaptersAndIndexOfInvertsValueOf) {
    Do([&] {
        for (unsigned sex = 0; sex < 2; ++sex)
            for (unsigned k = 0; k < CR_CHAPTER_SETS; ++k) {
                const unsigned count = CrValueCount(k, sex, 1, CR_PROPERTY_FACE);
                ASSERT_GT(count, 0u);
                for (unsigned index = 0; index < count; ++index) {
                    const uint32_t value = CrValueOf(CR_PROPERTY_FACE, index, k, sex, 1);
                    EXPECT_EQ(CrIndexOf(CR_PROPERTY_FACE, value, k, sex, 1), index) << k << " " << index;
                }
            }
        // Chapter 1's first face follows chapter 0's last.
        EXPECT_EQ(CrValueOf(CR_PROPERTY_FACE, 0, 1, 0, 1), CrValueCount(0, 0, 1, CR_PROPERTY_FACE));
        EXPECT_EQ(CrValueOf(CR_PROPERTY_FACE, 0, 2, 0, 1),
                  CrValueCount(0, 0, 1, CR_PROPERTY_FACE) + CrValueCount(1, 0, 1, CR_PROPERTY_FACE));
        // Hair styles and colours of chapters 1 and 2 map through the tables and back.
        for (unsigned k = 1; k < CR_CHAPTER_SETS; ++k)
            for (unsigned property : {CR_PROPERTY_HAIR_STYLE, CR_PROPERTY_HAIR_COLOR, CR_PROPERTY_SKIN_COLOR}) {
                const unsigned count = m_tables.appearanceCount(property, k, 1, 0);
                for (unsigned index = 0; index < count; ++index)
                    EXPECT_EQ(CrIndexOf(property, CrValueOf(property, index, k, 0, 1), k, 0, 1), index);
            }
    });
}

TEST_F(CrContextTest, TheRandomAppearanceIsReproducibleAndZeroWithoutChoices) {
    uint32_t first[CR_PROFESSIONS] = {}, second[CR_PROFESSIONS] = {};
    Do([&] {
        RandomSeed(11, 12);
        for (unsigned p = 1; p < CR_PROFESSIONS; ++p) first[p] = CrRandomAppearance(1, p, 0);
        RandomSeed(11, 12);
        for (unsigned p = 1; p < CR_PROFESSIONS; ++p) second[p] = CrRandomAppearance(1, p, 0);
    });
    for (unsigned p = 1; p < CR_PROFESSIONS; ++p) {
        EXPECT_EQ(first[p], second[p]);
        EXPECT_EQ(CharDataAppearanceUnpack(CR_PROPERTY_PROFESSION, first[p]), p);
        EXPECT_EQ(CharDataAppearanceUnpack(CR_PROPERTY_RACE, first[p]), 1u);
        const uint32_t hair = CharDataAppearanceUnpack(CR_PROPERTY_HAIR_COLOR, first[p]);
        Do([&] { EXPECT_EQ(m_tables.colorFlags(CR_PROPERTY_HAIR_COLOR, CrIndexOf(1, hair, 1, 0, p)) & 1, 1u); });
    }
    struct Case {
        const char* name;
        unsigned* count;
    };
    const Case cases[] = {{"no faces", &m_tables.faces}, {"no hair styles", &m_tables.styles},
                          {"no hair colours", &m_tables.hairFlagged}, {"no skin colours", &m_tables.skinFlagged}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned saved = *c.count;
        *c.count = 0;
        Do([&] { EXPECT_EQ(CrRandomAppearance(1, 1, 0), 0u); });
        *c.count = saved;
    }
}

} // namespace
