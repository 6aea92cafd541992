// ItemNameTextTest.cpp: an item's name and description decoded into English display text with fixture string
// files holding the fixture content's English texts (Tools/Pack): what a tooltip shows.
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"
#include "Vq/Composite/Tests/CpsDataTestSupport.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Item/ItemCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned ITEM_NAME_TEXT_PER_FILE = 2048;

class ItemNameTextTest : public testing::Test {
protected:
    void SetUp() override {
        // The last key of the ordered map is the highest text id, so the loop adds files from 0
        // through the one holding it, without gaps: text 4000 lies in file 1, as 4000 / 2048 = 1.
        const uint32_t last = PackEnglishGameTexts().rbegin()->first;
        for (uint32_t file = 0; file <= last / ITEM_NAME_TEXT_PER_FILE; ++file)
            m_pack.AddFile(LANGUAGE_ENGLISH, PackEnglishGameTextFile(file, ITEM_NAME_TEXT_PER_FILE));
        m_pack.Register();
    }
    std::u16string Shown(const wchar* coded) {
        struct Sink {
            std::vector<std::u16string> got;
            static void Collect(void* param, const wchar* text) { ((Sink*)param)->got.emplace_back(text); }
        } sink;
        TextDecode(coded, Sink::Collect, &sink);
        // The decoded text may arrive only while the pack is pumped, so this pumps until the
        // callback has run, at most 64 times, and a text that never arrives fails the comparison
        // instead of hanging the test.
        for (unsigned pump = 0; pump < 64 && sink.got.empty(); ++pump) m_pack.Pump(128);
        return sink.got.size() == 1 ? sink.got[0] : u"<not decoded>";
    }
    // Closes a group with every word, so no property here is read together with its neighbour. v
    // must stay below 1024, or it would spill from bits 8 to 17 into the flag bits.
    static uint32_t Word(uint32_t id, uint32_t v, uint32_t b) {
        return id << ITEM_CODE_ID_SHIFT | v << 8 | b | ITEM_CODE_GROUP_END;
    }

    CTextTestPack m_pack{ITEM_NAME_TEXT_PER_FILE, 0};
};

TEST_F(ItemNameTextTest, ASwordShowsItsNameAndFourLines) {
    // The words are deliberately out of display order: 573 comes last but shows on the second
    // line, before 528.
    const std::vector<uint32_t> code = {
        Word(584, 22, 15), // damage 15 to 22, first line
        Word(528, 0, 10),  // armor +10, second slot
        Word(515, 20, 0),  // energy cost -80%
        Word(573, 30, 10), // armor 10 to 30 with its modifier, first slot
    };
    CItemName builder;
    const wchar *full, *single, *description;
    // The count of 3 reaches only the full name. With the extra value 0, word 573 shows its range
    // 10-30 rather than one number.
    builder.Build(TextGet(4000), 3, 27, 0, 0, 0, 0, 0, (unsigned)code.size(), code.data(), &full, &single,
                  &description);
    EXPECT_EQ(Shown(single), u"Iron Sword");
    EXPECT_EQ(Shown(full), u"Iron Sword (3)");
    EXPECT_EQ(Shown(description), u"Damage: 15-22\nArmor: 10-30 (while hexed)\nArmor +10\nEnergy cost -80%");
    EXPECT_EQ(Shown(ItemCliFormatGold(1500, 0)), u"1.500 Platinum");
    EXPECT_EQ(Shown(ItemCliFormatGold(0, 0)), u"0 Gold");
    EXPECT_EQ(Shown(ItemCliFormatGold(2000, 0)), u"2 Platinum");
    EXPECT_EQ(Shown(ItemCliFormatGold(1500, 1)), u"1 Platinum 500 Gold");
}

TEST_F(ItemNameTextTest, AColouredComponentShowsItsColourName) {
    // Item attribute 6 names the colour "Crimson" (text 4001).
    CCpsConstRows attributes(CCpsConstRows::Find(ConstItemTables(), CONST_CHUNK_ITEM + 5));
    attributes.Set(6, 0, 4001).Load();
    // The value is 6 << 1 = 12 with the low bit clear, plus 0x20000, which marks the attribute as
    // a colour.
    const std::vector<uint32_t> code = {7u << ITEM_CODE_ID_SHIFT | 6 << 1 | 0x20000 | ITEM_CODE_GROUP_END};
    CItemName builder;
    const wchar *full, *single, *description;
    builder.Build(TextGet(4000), 2, ITEM_TYPE_COMPONENT, 0, 0, 0, 0, 0, (unsigned)code.size(), code.data(), &full,
                  &single, &description);
    EXPECT_EQ(Shown(single), u"Crimson Dye");
    EXPECT_EQ(Shown(full), u"Crimson Dye");
    // Compared as a pointer because there is no text to decode; the variable starts uninitialised,
    // so Build itself must have set it to null.
    EXPECT_EQ(description, nullptr);
}

} // namespace
