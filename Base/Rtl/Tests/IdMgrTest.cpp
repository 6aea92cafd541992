// IdMgrTest.cpp: TIdMgr id assignment and reuse, lookups of id 0 and of unused ids.
#include "Base/Rtl/IdMgr.h"

#include <gtest/gtest.h>

namespace {

struct Object {
    int value;
};

// Ids start at 1, so 0 can mean "no object". Get(0) answers null whether or not the table exists
// yet, while Get of another unused id asserts.
TEST(IdMgr, IdZeroIsNoneAndNeverHandedOut) {
    TIdMgr<Object> ids;
    EXPECT_EQ(ids.Get(0), nullptr); // before the first Add
    EXPECT_FALSE(ids.IsValid(0));
    Object a{1};
    EXPECT_EQ(ids.Add(&a), 1u);
    EXPECT_EQ(ids.Get(0), nullptr);
    EXPECT_EQ(ids.Get(1), &a);
    EXPECT_FALSE(ids.IsValid(0));
}

// Released ids come back most recently released first; only then does the id space grow.
TEST(IdMgr, ReleasedIdsAreReusedLastInFirstOut) {
    TIdMgr<Object> ids;
    Object objects[8];
    // Objects 1 to 6 get the id equal to their index; 0 and 7 are held back for the reuse steps.
    for (unsigned i = 1; i <= 6; ++i) EXPECT_EQ(ids.Add(&objects[i]), i);
    ids.Remove(3);
    ids.Remove(5);
    EXPECT_FALSE(ids.IsValid(3));
    EXPECT_FALSE(ids.IsValid(5));
    EXPECT_TRUE(ids.IsValid(4));
    EXPECT_FALSE(ids.IsValid(7)); // beyond the table: no assertion
    EXPECT_FALSE(ids.IsValid(~0u));
    // Ids 3 and then 5 were released, so 5 comes back first and 3 next. With both taken, the
    // following Add grows the table to id 7.
    EXPECT_EQ(ids.Add(&objects[0]), 5u);
    EXPECT_EQ(ids.Add(&objects[7]), 3u);
    EXPECT_EQ(ids.Add(&objects[1]), 7u);
    EXPECT_EQ(ids.Get(5), &objects[0]);
    EXPECT_EQ(ids.Get(3), &objects[7]);
    // Ids 1 to 7 are in use, yet the count is 8, because it includes the entry for id 0.
    EXPECT_EQ(ids.Count(), 8u);
}

TEST(IdMgrDeathTest, UnusedIdsAssert) {
    struct DeathCase {
        const char* name;
        void (*run)();
        const char* message;
    };
    static const DeathCase cases[] = {
        {"released id",
         [] {
             TIdMgr<Object> ids;
             Object a;
             // The first Add answers 1, so the Get below reads the entry that was just emptied.
             ids.Remove(ids.Add(&a));
             ids.Get(1);
         },
         "!index \\|\\| m_refArray\\[index\\]"},
        {"id beyond the table",
         [] {
             TIdMgr<Object> ids;
             ids.Get(1);
         },
         "index < m_refArray.Count\\(\\)"},
        {"removing twice",
         [] {
             TIdMgr<Object> ids;
             Object a;
             ids.Add(&a);
             ids.Remove(1);
             ids.Remove(1);
         },
         "m_refArray\\[index\\]"},
        {"removing id 0",
         [] {
             TIdMgr<Object> ids;
             Object a;
             ids.Add(&a);
             // Remove is stricter than Get here: id 0 passes Get's check but not this one.
             ids.Remove(0);
         },
         "m_refArray\\[index\\]"},
        {"null object",
         [] {
             TIdMgr<Object> ids;
             ids.Add(nullptr);
         },
         "object"},
    };
    for (const DeathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case runs in a child process that must exit with code 1. The message is a regular
        // expression searched for in the child's error output, hence the escaped brackets and
        // bars.
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), c.message);
    }
}

} // namespace
