// TemplatesListTest.cpp: the templates list over a template store in a temporary user data folder: the
// parent-folder entry, selections, entering folders and their parents, the entries' order, the mark of
// templates that cannot be applied (or read), the store's messages, refused types.
#include "Vq/Ui/Game/Templates/TemplatesList.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Vq/Account/Tests/AcctTemplateTestRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TL_AGENT_STRICT = 7; // refuses skill templates whose first skill is ACCT_SKILL_S2

class TemplatesListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ASSERT_NO_FATAL_FAILURE(AcctTestLoadRows(true));
        AcctCliTemplateTestSetUserDataPath(m_folder.Wide("user").c_str());
        m_store = new AcctCliTemplateStore();
    }
    void TearDown() override {
        AcctCliTemplateRelease(m_store);
        delete m_store;
        AcctCliTemplateTestSetUserDataPath(nullptr);
        AcctTestLoadRows(false);
    }

    static TemplatesListCalls Calls() {
        TemplatesListCalls calls = {};
        calls.skillsCanApply = [](uint32_t agent, const AccountTemplateDataSkill& data) {
            return agent == TL_AGENT_STRICT && data.skill[0] == ACCT_SKILL_S2 ? 0u : 1u;
        };
        calls.equipmentCanApply = [](uint32_t, const AccountTemplateDataEquip&) { return 1u; };
        return calls;
    }
    static AccountTemplateDataSkill SkillData(unsigned skill) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1;
        data.attribCount = 1;
        data.attrib[0] = ACCT_ATTR_P1;
        data.attribValue[0] = 9;
        data.skill[0] = skill;
        return data;
    }
    // Saves a skill template under name and answers its id.
    uint32_t Save(const std::u16string& name, unsigned skill = ACCT_SKILL_P1) {
        unsigned error = 0;
        EXPECT_EQ(AcctCliTemplateSaveSkill(m_store, 0, name.c_str(), SkillData(skill), &error), 1u);
        return IdOf(name);
    }
    // The id of the template whose whole name is name (searched in its folder).
    uint32_t IdOf(const std::u16string& name) {
        const size_t slash = name.rfind(u'\\');
        const std::u16string folder = slash == std::u16string::npos ? u"" : name.substr(0, slash + 1);
        const std::u16string leaf = slash == std::u16string::npos ? name : name.substr(slash + 1);
        unsigned id = 0;
        while (AcctCliTemplateNextInDir(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL, folder.c_str(), &id))
            if (leaf == AcctCliTemplateGetName(m_store, id)) return id;
        ADD_FAILURE() << "no template " << OsTestNarrow(name);
        return 0;
    }
    std::u16string NameOf(const TemplatesListEntry& entry) const {
        if (!entry.folder) return AcctCliTemplateGetName(m_store, entry.id);
        if (!entry.id) return u"..";
        const std::u16string path = AcctCliTemplateGetDirPath(m_store, entry.id);
        return path.substr(path.rfind(u'\\') + 1);
    }
    // The entries' names: the parent-folder entry, the folders, the templates, each group by name (the
    // order within a group is the entries' own, tested on the control).
    std::vector<std::u16string> Names(const TemplatesList& list) const {
        std::vector<std::pair<int, std::u16string>> named;
        for (const TemplatesListEntry& entry : list.Entries())
            named.push_back({!entry.folder ? 2 : entry.id ? 1 : 0, NameOf(entry)});
        std::sort(named.begin(), named.end());
        std::vector<std::u16string> names;
        for (const auto& [group, name] : named) names.push_back(name);
        return names;
    }
    uint32_t FolderId(const TemplatesList& list, const std::u16string& name) const {
        for (const TemplatesListEntry& entry : list.Entries())
            if (entry.folder && NameOf(entry) == name) return entry.id;
        ADD_FAILURE() << "no folder " << OsTestNarrow(name);
        return 0;
    }
    void Enter(TemplatesList& list, const std::u16string& folder) {
        list.Select({FolderId(list, folder), 0});
        ASSERT_TRUE(list.EnterSelected());
    }

    COsTestFolder m_folder;
    AcctCliTemplateStore* m_store = nullptr;
};

TEST_F(TemplatesListTest, FoldersParentEntryAndPaths) {
    Save(u"top");
    Save(u"A\\inA");
    Save(u"A\\B\\inB");
    TemplatesList list(m_store, Calls());
    EXPECT_TRUE(list.Entries().empty()); // no type yet
    ASSERT_TRUE(list.SetType(ACCOUNT_TEMPLATE_TYPE_SKILL));
    EXPECT_FALSE(list.Waiting());
    EXPECT_EQ(std::u16string(list.Path()), u"\\");
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"A", u"top"})); // no parent entry at the root

    ASSERT_NO_FATAL_FAILURE(Enter(list, u"A"));
    EXPECT_EQ(std::u16string(list.Path()), u"\\A\\");
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"..", u"B", u"inA"}));
    EXPECT_EQ(list.Entries()[0].code, 0u);
    EXPECT_EQ(list.Selection(), (TemplatesListSelection{0, 1})); // the folder entered is gone

    ASSERT_NO_FATAL_FAILURE(Enter(list, u"B"));
    EXPECT_EQ(std::u16string(list.Path()), u"\\A\\B\\");
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"..", u"inB"}));
    // The parent entry inside B of A returns to A.
    list.Select({0, 0});
    EXPECT_EQ(list.Selection(), (TemplatesListSelection{0, 0}));
    ASSERT_TRUE(list.EnterSelected());
    EXPECT_EQ(std::u16string(list.Path()), u"\\A\\");
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"..", u"B", u"inA"}));
    list.Select({0, 0});
    ASSERT_TRUE(list.EnterSelected());
    EXPECT_EQ(std::u16string(list.Path()), u"\\");

    // Back to none: empty; and a type above none is refused with the state kept.
    EXPECT_FALSE(list.SetType(3));
    EXPECT_EQ(list.Type(), (uint32_t)ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(list.Entries().size(), 2u);
    EXPECT_TRUE(list.SetType(TEMPLATES_LIST_TYPE_NONE));
    EXPECT_TRUE(list.Entries().empty());
}

TEST_F(TemplatesListTest, Selections) {
    Save(u"top");
    Save(u"A\\inA");
    TemplatesList list(m_store, Calls());
    list.SetType(ACCOUNT_TEMPLATE_TYPE_SKILL); // lists the type again: ids are taken afterwards
    const uint32_t top = IdOf(u"top");
    const uint32_t folderA = FolderId(list, u"A");
    struct Case {
        TemplatesListSelection select;
        TemplatesListSelection answer;
    };
    const Case cases[] = {
        {{top, 1}, {top, 1}},
        {{folderA, 0}, {folderA, 0}},
        {{0, 1}, {0, 1}},       // nothing
        {{0, 0}, {0, 1}},       // the parent entry at the root: nothing
        {{top + 100, 1}, {0, 1}}, // not listed
        {{folderA + 100, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        list.Select({top, 1});
        list.Select(c.select);
        EXPECT_EQ(list.Selection(), c.answer) << c.select.id << "," << c.select.isTemplate;
    }
    // Nothing to enter for a template or nothing selected.
    list.Select({top, 1});
    EXPECT_FALSE(list.EnterSelected());
    list.Select({0, 1});
    EXPECT_FALSE(list.EnterSelected());
    EXPECT_EQ(std::u16string(list.Path()), u"\\");
    // The selection survives a refill while its entry is still there, and goes with its template.
    list.Select({top, 1});
    list.Refill();
    EXPECT_EQ(list.Selection(), (TemplatesListSelection{top, 1}));
    unsigned error = 0;
    ASSERT_EQ(AcctCliTemplateDelete(m_store, top, &error), 1u);
    list.OnTemplateRemoved(top);
    EXPECT_EQ(list.Selection(), (TemplatesListSelection{0, 1}));
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"A"}));
}

// The order's rules; the names' digit runs are TemplatesNamesTest's.
TEST(TemplatesListOrderTest, FoldersParentMarksThenNames) {
    struct Case {
        TemplatesListSortKey a, b;
        int after;
    };
    const Case cases[] = {
        {{false, false, false, u"a"}, {true, false, false, u"z"}, 1},  // templates after folders
        {{true, false, false, u"a"}, {true, true, false, u".."}, 1},   // the parent-folder entry first
        {{true, true, false, u".."}, {true, false, false, u"a"}, 0},
        {{false, false, true, u"a"}, {false, false, false, u"z"}, 1},  // marked templates last
        {{false, false, false, u"z"}, {false, false, true, u"a"}, 0},
        {{false, false, false, u"10"}, {false, false, false, u"2"}, 1}, // then the names' order
        {{true, false, false, u"A\\10"}, {true, false, false, u"A\\9"}, 1},
        {{false, false, false, u"same"}, {false, false, false, u"same"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplatesListEntryAfter(c.a, c.b) != 0, c.after != 0)
            << OsTestNarrow(c.a.copyName) << " / " << OsTestNarrow(c.b.copyName);
}

TEST_F(TemplatesListTest, RefusedAndUnreadableTemplatesAreMarkedForAnAgent) {
    Save(u"a", ACCT_SKILL_S2);
    Save(u"b");
    std::ofstream(m_folder.Native("user/Templates/Skills/0 unreadable.txt")) << "not a code";
    TemplatesList list(m_store, Calls());
    list.SetType(ACCOUNT_TEMPLATE_TYPE_SKILL); // reads the folder again: the broken file is listed
    struct Case {
        const char16_t* name;
        uint32_t agent;
        bool refused;
    };
    const Case cases[] = {
        {u"a", 0, false}, {u"b", 0, false}, {u"0 unreadable", 0, false}, // no agent: no marks
        {u"a", TL_AGENT_STRICT, true},                                  // the check refuses
        {u"b", TL_AGENT_STRICT, false},
        {u"0 unreadable", TL_AGENT_STRICT, true}, // the data does not load
        {u"a", TL_AGENT_STRICT + 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplatesListTemplateRefused(m_store, Calls(), c.agent, IdOf(c.name)), c.refused)
            << OsTestNarrow(c.name) << " for " << c.agent;
}

TEST_F(TemplatesListTest, StoreMessages) {
    Save(u"A\\inA");
    TemplatesList list(m_store, Calls());
    list.SetType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    ASSERT_NO_FATAL_FAILURE(Enter(list, u"A"));
    // A template saved here is listed; one saved elsewhere, or twice announced, is not.
    const uint32_t here = Save(u"A\\new");
    const uint32_t elsewhere = Save(u"other");
    EXPECT_TRUE(list.OnTemplateAdded(here));
    EXPECT_FALSE(list.OnTemplateAdded(here));
    EXPECT_FALSE(list.OnTemplateAdded(elsewhere));
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"..", u"inA", u"new"}));
    EXPECT_FALSE(list.OnTemplateRemoved(elsewhere)); // not listed: nothing
    EXPECT_EQ(list.Entries().size(), 3u);
    // A type listed refills only for the list's type.
    Save(u"A\\quiet");
    list.OnTypeListed(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    EXPECT_EQ(list.Entries().size(), 3u);
    list.OnTypeListed(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"..", u"inA", u"new", u"quiet"}));
}

} // namespace
