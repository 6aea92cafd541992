// AcctCliTemplateTest.cpp: the template store over a temporary user data folder: name cleaning (paths stay
// inside the type folder and are never cut), listing and the filters of the enumerations, loading from
// files, saving, renaming and deleting with their errors and UI messages.
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Account/Tests/AcctTemplateTestRows.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/Tests/AvTestContext.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The template messages the test's frame received: {id, the record's word}.
std::vector<std::pair<unsigned, uint32_t>> s_acctCliTemplateMsgs;

// Messages below FRAME_MSG_EX belong to the frame system and go on to the base procedure. The
// others are stored in arrival order as the id and the first 32-bit word of the payload, so a
// message the fixture subscribes to must start with such a word. A null payload is stored as
// 0xFFFFFFFF, which keeps it apart from a real id or type.
int32_t AcctCliTemplateListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    s_acctCliTemplateMsgs.push_back({hdr->msgId, msg ? *(const uint32_t*)msg : 0xFFFFFFFF});
    return 0;
}

// Each test gets its own temporary folder, table rows, message context and store. SetUp builds
// them in that order and TearDown undoes them from the store outwards, because releasing the store
// still sends messages to the open context.
class AcctCliTemplateTest : public ::testing::Test {
protected:
    // A failed ASSERT inside a helper returns from that helper alone, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop SetUp as well. TearDown still runs after such a stop, with
    // m_store null.
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        ASSERT_NO_FATAL_FAILURE(AcctTestLoadRows(true));
        ASSERT_NO_FATAL_FAILURE(
            m_event.Open(AcctCliTemplateListener, {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED,
                                                   UI_MSG_TEMPLATES_LISTED, UI_MSG_TEMPLATE_REPLACED}));
        AcctCliTemplateTestSetUserDataPath(m_folder.Wide("user").c_str());
        m_store = new AcctCliTemplateStore();
        // The list is a file-level variable that outlives each fixture. The release in the
        // previous test's TearDown may have left removal messages in it, and without this line
        // they would show up in the next test's checks.
        s_acctCliTemplateMsgs.clear();
    }
    void TearDown() override {
        // Release comes before Close because it sends a removal message for each template left.
        // One test has already released the store when it gets here, so a second release of an
        // emptied store has to be harmless.
        if (m_store) AcctCliTemplateRelease(m_store);
        delete m_store;
        AcctCliTemplateTestSetUserDataPath(nullptr);
        m_event.Close();
        AcctTestLoadRows(false);
    }

    // The path uses forward slashes because it goes to std::filesystem and the file streams, while
    // template names inside the store separate folders with a backslash: "PvP/A.txt" here is the
    // template "PvP\A".
    std::string Skills(const std::string& rest = "") const {
        return m_folder.Native("user/Templates/Skills/" + rest);
    }
    std::string Equipment(const std::string& rest = "") const {
        return m_folder.Native("user/Templates/Equipment/" + rest);
    }
    // Parent folders are made first because ofstream does not create them. Binary mode keeps the
    // byte count exact, which the 64 KiB cases and the "\r\n" ending depend on. The temporary
    // stream closes at the end of its statement, so the file is complete on return.
    static void Put(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string, so comparing the result with a code
    // also fails when the file is missing.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Swapping with an empty list hands over the messages and clears the shared list in one step,
    // so each check sees just what arrived since the previous call. Some tests call it for the
    // clearing alone.
    static std::vector<std::pair<unsigned, uint32_t>> TakeMsgs() {
        std::vector<std::pair<unsigned, uint32_t>> msgs;
        msgs.swap(s_acctCliTemplateMsgs);
        return msgs;
    }
    // The names of the type's templates (store 0) the filter gives, and the paths of its folders.
    std::vector<std::u16string> Names(unsigned type, const wchar* filter) const {
        std::vector<std::u16string> names;
        // Id 0 starts the enumeration, and each call moves id on to the next match until the call
        // returns 0.
        unsigned id = 0;
        while (AcctCliTemplateNextInDir(m_store, type, filter, &id))
            names.push_back(m_store->m_templateIdManager.Get(id)->name);
        // A finished enumeration has to leave id at 0 again, the value that starts a new one.
        EXPECT_EQ(id, 0u);
        return names;
    }
    std::vector<std::u16string> Dirs(unsigned type, const wchar* filter) const {
        std::vector<std::u16string> dirs;
        unsigned id = 0;
        while (AcctCliTemplateNextDir(m_store, type, filter, &id))
            dirs.push_back(AcctCliTemplateGetDirPath(m_store, id));
        return dirs;
    }
    // Finds a record by its full name, folders included and case respected, and by type, since
    // both types share one id manager. The scan starts at 1 because 0 means "not found" here.
    // IsValid is asked before Get because removed templates can leave unused ids below Count.
    unsigned IdOf(unsigned type, const std::u16string& name) const {
        for (unsigned i = 1; i < m_store->m_templateIdManager.Count(); ++i)
            if (m_store->m_templateIdManager.IsValid(i) &&
                m_store->m_templateIdManager.Get(i)->name == name &&
                m_store->m_templateIdManager.Get(i)->type == type)
                return i;
        return 0;
    }
    // Two results differ in skill[0] alone, so a test can tell which save or file a code came from
    // by comparing codes made from ACCT_SKILL_P1 and ACCT_SKILL_P2.
    static AccountTemplateDataSkill SkillData(unsigned skill) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1;
        data.profSecondary = 2;
        data.attribCount = 1;
        data.attrib[0] = ACCT_ATTR_P1;
        data.attribValue[0] = 9;
        data.skill[0] = skill;
        return data;
    }
    // The expected file text comes from the encoder itself, so these tests check what the store
    // does with a code and not the encoding, which has its own tests.
    static std::string CodeOf(const AccountTemplateDataSkill& data) {
        wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AcctTemplateSkillToCode(data, code, ACCOUNT_TEMPLATE_CODE_CHARS);
        return OsTestNarrow(code);
    }

    COsTestFolder m_folder;
    CAvTestContext m_event;
    // Owned by the fixture: made in SetUp, deleted in TearDown, and null if SetUp stopped before
    // reaching it.
    AcctCliTemplateStore* m_store = nullptr;
};

// Uses plain TEST without the fixture, because cleaning a name needs neither a store nor a folder.
TEST(AcctCliTemplateName, Cleaning) {
    struct CleanCase {
        std::u16string name;
        unsigned result;
        std::u16string clean;
    };
    // A backslash separates folders, and a part that cleans to nothing disappears with its
    // separator: in "\..\x" the ".." becomes empty and "x" is left. A forward slash is simply
    // dropped, so "|1|/"x"" gives "1x". The length limit applies to the cleaned name: 259
    // characters pass and 260 fail, yet 300 full stops followed by "x" pass as "x".
    const CleanCase cases[] = {
        {u"  ..Build.One?", ACCOUNT_TEMPLATE_ERROR_NONE, u"BuildOne"},
        {u"Mesmer: *fast* <pvp> |1|/\"x\"", ACCOUNT_TEMPLATE_ERROR_NONE, u"Mesmer fast pvp 1x"},
        {u"  . . .  ", ACCOUNT_TEMPLATE_ERROR_NAME, u""},
        {u"", ACCOUNT_TEMPLATE_ERROR_NAME, u""},
        {u"?*", ACCOUNT_TEMPLATE_ERROR_NAME, u""},
        {u"Tab\there\x01", ACCOUNT_TEMPLATE_ERROR_NONE, u"Tabhere"},
        {u"trailing   ", ACCOUNT_TEMPLATE_ERROR_NONE, u"trailing"},
        {u"PvP\\A", ACCOUNT_TEMPLATE_ERROR_NONE, u"PvP\\A"},
        {u"\\x", ACCOUNT_TEMPLATE_ERROR_NONE, u"x"},
        {u"\\..\\x", ACCOUNT_TEMPLATE_ERROR_NONE, u"x"},
        {u"\\\\..\\..\\..\\etc\\x", ACCOUNT_TEMPLATE_ERROR_NONE, u"etc\\x"},
        {u"a\\  \\\\b\\", ACCOUNT_TEMPLATE_ERROR_NONE, u"a\\b"},
        {u"\\\\  \\", ACCOUNT_TEMPLATE_ERROR_NAME, u""},
        {std::u16string(259, u'n'), ACCOUNT_TEMPLATE_ERROR_NONE, std::u16string(259, u'n')},
        {std::u16string(260, u'n'), ACCOUNT_TEMPLATE_ERROR_FILE, u""},
        {std::u16string(300, u'.') + u"x", ACCOUNT_TEMPLATE_ERROR_NONE, u"x"},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(OsTestNarrow(c.name));
        // The buffer is deliberately left unset, so the rows with an error also check that a
        // refused name writes an empty string into it.
        wchar clean[ACCOUNT_TEMPLATE_NAME_CHARS];
        EXPECT_EQ(AcctCliTemplateCleanName(c.name.c_str(), clean), c.result);
        EXPECT_EQ(std::u16string(clean), c.clean);
    }
}

// Follows one type through its whole cycle: not ready, listed, enumerated by folder, loaded by id,
// unloaded and listed again. The equipment file is there to show that listing skills leaves the
// other type alone.
TEST_F(AcctCliTemplateTest, ListingNamesFiltersAndFolders) {
    Put(Skills("  ..Build.One?.txt"), "OQAAAAAAAAAAAAAA");
    Put(Skills("Top.TXT"), "OQAAAAAAAAAAAAAA");
    Put(Skills("notes.md"), "not a template");
    Put(Skills("PvP/A.txt"), "OQAAAAAAAAAAAAAA");
    Put(Skills("PvP/Old/B.txt"), "OQAAAAAAAAAAAAAA");
    std::filesystem::create_directories(Skills("Empty"));
    Put(Equipment("Set.txt"), "PkJA");

    EXPECT_EQ(AcctCliTemplateIsReady(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL), 0u);
    AcctCliTemplateLoad(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(AcctCliTemplateIsReady(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL), 1u);
    EXPECT_EQ(AcctCliTemplateIsReady(m_store, ACCOUNT_TEMPLATE_TYPE_EQUIP), 0u);
    const std::vector<std::pair<unsigned, uint32_t>> listed = {
        {UI_MSG_TEMPLATES_LISTED, ACCOUNT_TEMPLATE_TYPE_SKILL}};
    EXPECT_EQ(TakeMsgs(), listed) << "one message for the type, none per template";

    // Sorted before comparing because the order in which a file system returns its entries is not
    // fixed.
    std::vector<std::u16string> top = Names(ACCOUNT_TEMPLATE_TYPE_SKILL, u"");
    std::sort(top.begin(), top.end());
    // An empty filter gives the templates directly in the type folder. "Top.TXT" counts because
    // the extension is matched without case, and "notes.md" is left out.
    EXPECT_EQ(top, (std::vector<std::u16string>{u"BuildOne", u"Top"}));
    EXPECT_EQ(Names(ACCOUNT_TEMPLATE_TYPE_SKILL, u"PvP\\"), (std::vector<std::u16string>{u"PvP\\A"}));
    // The filter is matched without case, but the names come back with the case they have on disk.
    EXPECT_EQ(Names(ACCOUNT_TEMPLATE_TYPE_SKILL, u"pvp\\old\\"),
              (std::vector<std::u16string>{u"PvP\\Old\\B"}));
    EXPECT_TRUE(Names(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"").empty());
    std::vector<std::u16string> dirs = Dirs(ACCOUNT_TEMPLATE_TYPE_SKILL, u"");
    std::sort(dirs.begin(), dirs.end());
    // A folder is listed even with no template in it, and "PvP\Old" is missing here because the
    // filter gives one level at a time.
    EXPECT_EQ(dirs, (std::vector<std::u16string>{u"Empty", u"PvP"}));
    EXPECT_EQ(Dirs(ACCOUNT_TEMPLATE_TYPE_SKILL, u"PvP\\"), (std::vector<std::u16string>{u"PvP\\Old"}));

    const unsigned b = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"PvP\\Old\\B");
    ASSERT_NE(b, 0u);
    // GetName returns the last part of the name, whereas the record, and so IdOf, keeps the whole
    // "PvP\Old\B".
    EXPECT_EQ(std::u16string(AcctCliTemplateGetName(m_store, b)), u"B");
    EXPECT_EQ(AcctCliTemplateGetType(m_store, b), (unsigned)ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(AcctCliTemplateGetStore(m_store, b), (unsigned)ACCOUNT_TEMPLATE_STORE_LOCAL);

    // Listed under its cleaned name, which no file has: loading it fails with error 2.
    const unsigned buildOne = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"BuildOne");
    ASSERT_NE(buildOne, 0u);
    AccountTemplateDataSkill data;
    // 99 is no result the test expects, so the later check fails if the call leaves error
    // untouched.
    unsigned error = 99;
    EXPECT_EQ(AcctCliTemplateLoadSkill(m_store, buildOne, &data, &error), 0u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_EQ(AcctCliTemplateLoadSkill(m_store, b, &data, &error), 1u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_EQ(data.profPrimary, 1u);

    // Listing again while ready does nothing.
    AcctCliTemplateLoad(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(TakeMsgs().empty());

    // Unloading removes every template of the type, one message each, and the type can be listed again.
    AcctCliTemplateUnload(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL);
    const std::vector<std::pair<unsigned, uint32_t>> removed = TakeMsgs();
    // The four are BuildOne, Top, PvP\A and PvP\Old\B. The folders go too, as the Dirs check below
    // shows, but without messages of their own.
    EXPECT_EQ(removed.size(), 4u);
    for (const auto& [msgId, id] : removed) EXPECT_EQ(msgId, UI_MSG_TEMPLATE_REMOVED);
    EXPECT_EQ(AcctCliTemplateIsReady(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL), 0u);
    EXPECT_TRUE(Dirs(ACCOUNT_TEMPLATE_TYPE_SKILL, u"").empty());
    AcctCliTemplateLoad(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(Names(ACCOUNT_TEMPLATE_TYPE_SKILL, u"PvP\\").size(), 1u);
}

TEST_F(AcctCliTemplateTest, LoadingChecksTheFilesContent) {
    Put(Skills("Good.txt"), CodeOf(SkillData(ACCT_SKILL_P1)) + "\r\n");
    Put(Skills("Equip.txt"), "PkJA");
    // The 16 characters of the code plus 65536 blanks make 65552 bytes, over the limit by exactly
    // the length of the code.
    Put(Skills("Huge.txt"), "OQAAAAAAAAAAAAAA" + std::string(64 * 1024, ' '));
    // 16 + 65520 = 65536 bytes, the largest size still read. The blanks themselves do no harm,
    // since a space ends a code.
    Put(Skills("Limit.txt"), "OQAAAAAAAAAAAAAA" + std::string(64 * 1024 - 16, ' '));
    Put(Skills("Garbage.txt"), "hello world");
    Put(Equipment("Set.txt"), "PkJA");
    AcctCliTemplateLoad(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL);
    AcctCliTemplateLoad(m_store, ACCOUNT_TEMPLATE_TYPE_EQUIP);

    struct LoadCase {
        const char16_t* name;
        unsigned result, error;
    };
    const LoadCase cases[] = {
        {u"Good", 1, ACCOUNT_TEMPLATE_ERROR_NONE},
        {u"Equip", 0, ACCOUNT_TEMPLATE_ERROR_DECODE}, // an equipment code in a skill file
        {u"Huge", 0, ACCOUNT_TEMPLATE_ERROR_DECODE},  // over 64 KiB: no code
        {u"Limit", 1, ACCOUNT_TEMPLATE_ERROR_NONE},   // 64 KiB exactly
        {u"Garbage", 0, ACCOUNT_TEMPLATE_ERROR_DECODE},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(OsTestNarrow(c.name));
        // Even files with unusable content must have an id here: listing goes by file name, and
        // the content is first judged on loading.
        const unsigned id = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, c.name);
        ASSERT_NE(id, 0u);
        AccountTemplateDataSkill data;
        // The 0xCD filling makes the "cleared" check below meaningful, because a struct that
        // happened to be zero already would pass without the loader touching it.
        memset(&data, 0xCD, sizeof(data));
        unsigned error = 99;
        EXPECT_EQ(AcctCliTemplateLoadSkill(m_store, id, &data, &error), c.result);
        EXPECT_EQ(error, c.error);
        if (!c.result) EXPECT_EQ(data.profPrimary, 0u) << "cleared";
    }
    // Once loaded, the data comes from the record: the file is not read again.
    const unsigned good = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Good");
    std::filesystem::remove(Skills("Good.txt"));
    AccountTemplateDataSkill data;
    // The null shows that the error pointer is optional.
    EXPECT_EQ(AcctCliTemplateLoadSkill(m_store, good, &data, nullptr), 1u);
    EXPECT_EQ(data.skill[0], ACCT_SKILL_P1);

    AccountTemplateDataEquip equip;
    unsigned error = 99;
    EXPECT_EQ(AcctCliTemplateLoadEquip(m_store, IdOf(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"Set"), &equip, &error),
              1u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_EQ(equip.count, 0u);
}

TEST_F(AcctCliTemplateTest, SavingWritesTheCodeAndTellsTheWindows) {
    unsigned error = 99;
    // Blanks and full stops only: error 1 and nothing written.
    EXPECT_EQ(AcctCliTemplateSaveSkill(m_store, 0, u"  . .. ", SkillData(ACCT_SKILL_P1), &error), 0u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_NAME);
    // The name is refused before any folder is made, so not even the Templates folder appears.
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("user/Templates")));
    EXPECT_TRUE(TakeMsgs().empty());

    // Twice under one name: added, then replaced; the file holds the last code.
    EXPECT_EQ(AcctCliTemplateSaveSkill(m_store, 0, u"Deep\\Build", SkillData(ACCT_SKILL_P1), &error), 1u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_NONE);
    const std::vector<std::pair<unsigned, uint32_t>> added = TakeMsgs();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].first, UI_MSG_TEMPLATE_ADDED);
    // The added message carries the id of the new record. The second save must report this same
    // id, which shows that the record was reused.
    const unsigned id = added[0].second;
    EXPECT_EQ(Read(Skills("Deep/Build.txt")), CodeOf(SkillData(ACCT_SKILL_P1)));
    EXPECT_EQ(AcctCliTemplateSaveSkill(m_store, 0, u"deep\\BUILD", SkillData(ACCT_SKILL_P2), &error), 1u);
    const std::vector<std::pair<unsigned, uint32_t>> replaced = {{UI_MSG_TEMPLATE_REPLACED, id}};
    EXPECT_EQ(TakeMsgs(), replaced) << "names are compared without case";
    EXPECT_EQ(Read(Skills("Deep/Build.txt")), CodeOf(SkillData(ACCT_SKILL_P2))) << "the same file";
    // Where file names differ by case, saving under the new spelling would have made a second
    // folder "deep" beside "Deep".
    EXPECT_FALSE(std::filesystem::exists(Skills("deep")));
    AccountTemplateDataSkill data;
    // The record already held the first data, so this checks that saving over it also renews the
    // copy in memory and not just the file.
    ASSERT_EQ(AcctCliTemplateLoadSkill(m_store, id, &data, nullptr), 1u);
    EXPECT_EQ(data.skill[0], ACCT_SKILL_P2);

    // Names that would leave the type folder stay inside it.
    EXPECT_EQ(AcctCliTemplateSaveSkill(m_store, 0, u"\\x", SkillData(ACCT_SKILL_P1), &error), 1u);
    EXPECT_EQ(AcctCliTemplateSaveSkill(m_store, 0, u"\\..\\y", SkillData(ACCT_SKILL_P1), &error), 1u);
    EXPECT_EQ(AcctCliTemplateSaveSkill(m_store, 0, u"..\\..\\..\\z", SkillData(ACCT_SKILL_P1), &error), 1u);
    EXPECT_TRUE(std::filesystem::exists(Skills("x.txt")));
    EXPECT_TRUE(std::filesystem::exists(Skills("y.txt")));
    EXPECT_TRUE(std::filesystem::exists(Skills("z.txt")));
    // This is where "\..\y" would land if its ".." were followed from the Skills folder. Three
    // steps up from there lead to the root of the temporary folder, hence the check for "z.txt"
    // below.
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("user/Templates/y.txt")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("z.txt")));

    // A path too long for its buffer is refused, never cut.
    TakeMsgs();
    // The name has 120 + 1 + 120 = 241 characters, under the 259 that cleaning accepts, so it is
    // the full path that is refused and not the name.
    const std::u16string longName = std::u16string(120, u'a') + u"\\" + std::u16string(120, u'b');
    EXPECT_EQ(AcctCliTemplateSaveSkill(m_store, 0, longName.c_str(), SkillData(ACCT_SKILL_P1), &error), 0u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_FILE);
    // The length is checked before anything is created, so the first folder of the name must not
    // be left behind.
    EXPECT_FALSE(std::filesystem::exists(Skills(std::string(120, 'a'))));
    EXPECT_TRUE(TakeMsgs().empty());

    // A folder that cannot be made (a file is in the way) is error 2.
    Put(Skills("Blocked"), "a file");
    EXPECT_EQ(AcctCliTemplateSaveSkill(m_store, 0, u"Blocked\\In", SkillData(ACCT_SKILL_P1), &error), 0u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_FILE);

    AccountTemplateDataEquip equip = {};
    equip.count = 1;
    // The values are slot, item, modifier count, modifiers and colour, in that order.
    equip.items[0] = {2, 17, 1, {200, 0, 0}, 5};
    EXPECT_EQ(AcctCliTemplateSaveEquip(m_store, 0, u"Set", equip, &error), 1u);
    wchar code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AcctTemplateEquipToCode(equip, code, ACCOUNT_TEMPLATE_CODE_CHARS);
    EXPECT_EQ(Read(Equipment("Set.txt")), OsTestNarrow(code));
}

TEST_F(AcctCliTemplateTest, RenamingAndDeleting) {
    Put(Skills("Old.txt"), CodeOf(SkillData(ACCT_SKILL_P1)));
    Put(Skills("Taken.txt"), CodeOf(SkillData(ACCT_SKILL_P2)));
    AcctCliTemplateLoad(m_store, ACCOUNT_TEMPLATE_TYPE_SKILL);
    TakeMsgs();
    const unsigned old = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Old");
    ASSERT_NE(old, 0u);

    // Onto an existing file: error 2, both kept as they were.
    unsigned error = 99;
    // The existing file is "Taken.txt", so the clash has to be found without regard to case.
    EXPECT_EQ(AcctCliTemplateRename(m_store, old, u"taken", &error), 0u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_EQ(Read(Skills("Taken.txt")), CodeOf(SkillData(ACCT_SKILL_P2)));
    EXPECT_EQ(Read(Skills("Old.txt")), CodeOf(SkillData(ACCT_SKILL_P1)));
    EXPECT_EQ(std::u16string(AcctCliTemplateGetName(m_store, old)), u"Old");
    EXPECT_TRUE(TakeMsgs().empty());
    EXPECT_EQ(AcctCliTemplateRename(m_store, old, u" .. ", &error), 0u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_NAME);

    // A listed template that was never loaded keeps its code under the new name.
    EXPECT_EQ(AcctCliTemplateRename(m_store, old, u"Kept\\New", &error), 1u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_NONE);
    // Nothing loaded "Old" before the rename, so its code had to come from the old file, which is
    // gone afterwards.
    EXPECT_EQ(Read(Skills("Kept/New.txt")), CodeOf(SkillData(ACCT_SKILL_P1)));
    EXPECT_FALSE(std::filesystem::exists(Skills("Old.txt")));
    const std::vector<std::pair<unsigned, uint32_t>> msgs = TakeMsgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].first, UI_MSG_TEMPLATE_ADDED);
    // A rename makes a new record and then removes the old one. The addition is announced first,
    // and anyone holding the old id has to switch to the new one.
    EXPECT_EQ(msgs[1], std::make_pair(UI_MSG_TEMPLATE_REMOVED, (uint32_t)old));
    const unsigned renamed = msgs[0].second;
    EXPECT_EQ(std::u16string(AcctCliTemplateGetName(m_store, renamed)), u"New");

    // Deleting: the file and the record; a file gone meanwhile leaves the record and error 2.
    EXPECT_EQ(AcctCliTemplateDelete(m_store, renamed, &error), 1u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_FALSE(std::filesystem::exists(Skills("Kept/New.txt")));
    const std::vector<std::pair<unsigned, uint32_t>> deleted = {{UI_MSG_TEMPLATE_REMOVED, renamed}};
    EXPECT_EQ(TakeMsgs(), deleted);
    const unsigned taken = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Taken");
    std::filesystem::remove(Skills("Taken.txt"));
    EXPECT_EQ(AcctCliTemplateDelete(m_store, taken, &error), 0u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_EQ(std::u16string(AcctCliTemplateGetName(m_store, taken)), u"Taken");
    EXPECT_TRUE(TakeMsgs().empty());

    // Released with the context: one removal message per template left.
    AcctCliTemplateRelease(m_store);
    // "Taken" is the one record left, because its failed deletion kept it.
    const std::vector<std::pair<unsigned, uint32_t>> released = {{UI_MSG_TEMPLATE_REMOVED, taken}};
    EXPECT_EQ(TakeMsgs(), released);
}

TEST_F(AcctCliTemplateTest, NoUserDataFolderListsNothing) {
    // An empty path stands for having no user data folder, unlike the null that TearDown passes.
    AcctCliTemplateTestSetUserDataPath(u"");
    AcctCliTemplateLoad(m_store, ACCOUNT_TEMPLATE_TYPE_EQUIP);
    // The type still becomes ready with nothing in it, so having no folder counts as an empty
    // listing and not as one that is still pending.
    EXPECT_EQ(AcctCliTemplateIsReady(m_store, ACCOUNT_TEMPLATE_TYPE_EQUIP), 1u);
    unsigned error = 99;
    EXPECT_EQ(AcctCliTemplateSaveEquip(m_store, 0, u"Set", AccountTemplateDataEquip{}, &error), 0u);
    EXPECT_EQ(error, (unsigned)ACCOUNT_TEMPLATE_ERROR_FILE);
}

TEST_F(AcctCliTemplateTest, MisuseIsFatal) {
    // The threadsafe style starts the test program anew for each death check, so the child process
    // goes through SetUp itself before it reaches the fatal call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AccountTemplateDataSkill data;
    EXPECT_DEATH(AcctCliTemplateLoadSkill(m_store, 7, &data, nullptr), "m_templateIdManager.Validate");
    // Types index an array, and 2 is the first value past the skill and equipment types.
    EXPECT_DEATH(AcctCliTemplateLoad(m_store, 2), "type < arrsize");
    EXPECT_DEATH(AcctCliTemplateSaveSkill(m_store, 1, u"x", data, nullptr),
                 "store < ACCOUNT_TEMPLATE_STORES");
    // Folders have an id manager of their own, so a folder id and a template id cannot stand in
    // for each other.
    EXPECT_DEATH(AcctCliTemplateGetDirPath(m_store, 3), "m_templateDirIdManager.Validate");
}

} // namespace
