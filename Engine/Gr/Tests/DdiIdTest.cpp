// DdiIdTest.cpp: the id pools (first ids, reuse, lookups), the per-context records of what each context
// built and used, and the commands they queue; the pools on several threads at once.
#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/GrDeviceLocal.h"

#include <thread>

namespace {

// Objects of a type nothing else in the tests makes, so that their ids are predictable.
class CTestObject : public CDdiObject {
public:
    explicit CTestObject(uint32_t type) : CDdiObject(type) {}
};

// Copies the words out of the record so a test can keep them while later calls change the set. For
// a set without words the count is 0 and the range is empty, which gives an empty vector.
std::vector<uint32_t> Words(uint32_t context, uint32_t set) {
    const uint32_t* words = nullptr;
    const unsigned count = DdiIdGetWords(context, set, &words);
    return std::vector<uint32_t>(words, words + count);
}

} // namespace

TEST(DdiIdPool, FirstIdIsOneAndIdZeroIsNone) {
    CTestObject first(DDI_VERTEX_PROGRAM);
    EXPECT_EQ(first.m_id, 1u);
    EXPECT_EQ(first.m_type, (uint32_t)DDI_VERTEX_PROGRAM);
    // Looking up id 0 gives null quietly, whereas the death test below expects an id past the
    // pool's array to assert.
    EXPECT_EQ(DdiIdGet(DDI_VERTEX_PROGRAM, 0), nullptr);
    EXPECT_EQ(DdiIdGet(DDI_VERTEX_PROGRAM, 1), &first);
    EXPECT_EQ(DdiIdIsValid(DDI_VERTEX_PROGRAM, 0), 0u);
    EXPECT_EQ(DdiIdIsValid(DDI_VERTEX_PROGRAM, 77), 0u);
}

// The six objects take ids 1 to 6. Freeing 3 and then 5 puts 5 on top, so the next three objects
// get 5, then 3, then the fresh id 7.
TEST(DdiIdPool, ReleasedIdsComeBackLastInFirstOut) {
    std::vector<CTestObject*> objects;
    for (unsigned i = 0; i < 6; ++i) objects.push_back(new CTestObject(DDI_PIXEL_PROGRAM));
    EXPECT_EQ(objects[2]->m_id, 3u);
    delete objects[2]; // id 3
    delete objects[4]; // id 5
    CTestObject a(DDI_PIXEL_PROGRAM), b(DDI_PIXEL_PROGRAM), c(DDI_PIXEL_PROGRAM);
    EXPECT_EQ(a.m_id, 5u);
    EXPECT_EQ(b.m_id, 3u);
    EXPECT_EQ(c.m_id, 7u);
    // Indices 2 and 4 were deleted above, so these four are what is left on the heap; a, b and c
    // give their ids back at the end of the scope.
    for (unsigned i : {0u, 1u, 3u, 5u}) delete objects[i];
}

// A default-made object has DDI_IDS as its type, the bound that real types must lie below, until
// AssignId puts it into a pool.
TEST(DdiIdPool, ObjectsMadeWithoutAnIdTakeOneLater) {
    CDdiObject object;
    EXPECT_EQ(object.m_id, DDI_INVALID_ID);
    EXPECT_EQ(object.m_type, (uint32_t)DDI_IDS);
    object.AssignId(DDI_CAMERA);
    EXPECT_TRUE(DdiIdIsValid(DDI_CAMERA, object.m_id));
    // Kept aside because ReleaseId resets m_id, and the last check needs the old number.
    const uint32_t id = object.m_id;
    object.ReleaseId();
    EXPECT_EQ(object.m_id, DDI_INVALID_ID);
    EXPECT_FALSE(DdiIdIsValid(DDI_CAMERA, id));
}

// Each statement runs in a child process, so the aborted calls leave this process's pools and
// records alone. The second argument is a regular expression, hence the escaped brackets.
TEST(DdiIdPoolDeathTest, BadIdsAndTypesAssert) {
    EXPECT_DEATH(DdiIdGet(DDI_GEOSET, 5000), "index < m_refArray.Count\\(\\)");
    EXPECT_DEATH(DdiIdMarkCreated(1, DDI_IDS, 1), "type < DDI_IDS");
    EXPECT_DEATH(DdiIdDeref(DDI_GEOSET, 5000), "ptr");
    EXPECT_DEATH(
        {
            const uint32_t ids[] = {1};
            DdiIdTouchTextures(1, 1, ids, 1, -1.0f);
        },
        "depth >= 0");
}

using DdiIdContexts = GrDeviceFixture;

TEST_F(DdiIdContexts, MarkCreatedGrowsRecordsAndSets) {
    // Drops records left by earlier tests; the count of 3 below holds only if marking context 2 is
    // what makes records 0, 1 and 2.
    DdiIdResetContexts();
    DdiIdMarkCreated(2, DDI_TEXTURE, 100);
    EXPECT_EQ(DdiIdContextCount(), 3u);
    const std::vector<uint32_t> words = Words(2, DDI_TEXTURE);
    ASSERT_EQ(words.size(), 4u);
    // Id 100 is word 100 / 32 = 3, bit 100 % 32 = 4, so the set grows to four words with the first
    // three zero.
    EXPECT_EQ(words[3], 1u << 4);
    EXPECT_EQ(words[0] | words[1] | words[2], 0u);
    EXPECT_TRUE(Words(1, DDI_TEXTURE).empty());
}

TEST_F(DdiIdContexts, ReleaseGoesToEachBuilderOnceHighestFirst) {
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    HGrDevice third = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    const uint32_t one = GrDeviceResolve(m_device)->m_id, three = GrDeviceResolve(third)->m_id;
    // The expected order, highest context first, is written as three before one, so it rests on
    // later devices getting higher ids.
    ASSERT_LT(one, three);
    DdiIdMarkCreated(one, DDI_GEOSET, 7);
    DdiIdMarkCreated(three, DDI_GEOSET, 7);
    // Discards what making the devices recorded. The second device built nothing and must receive
    // no release.
    DdiRecordClearCalls();
    DdiIdRelease(DDI_GEOSET, 7);
    DdiIdRelease(DDI_GEOSET, 7); // nothing the second time
    // Releases wait in the devices' command queues until a flush, so all three are flushed before
    // the recording is read.
    for (HGrDevice device : {third, second, m_device}) GrDeviceFlush(device);
    std::vector<RecordedCmd> releases;
    for (const RecordedCmd& cmd : RecordedCmds())
        if (cmd.Type() == DDI_CMD_RELEASE) releases.push_back(cmd);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].contextId, three);
    EXPECT_EQ(releases[1].contextId, one);
    // The first word is the command's size in bytes: four words, 16 bytes.
    EXPECT_EQ(releases[0].words, (std::vector<uint32_t>{16, DDI_CMD_RELEASE, DDI_GEOSET, 7}));
    HandleClose(third);
    HandleClose(second);
}

TEST_F(DdiIdContexts, TouchedTexturesByMaskAndCount) {
    struct Case {
        unsigned count;
        uint32_t mask;
        std::vector<uint32_t> expectedBits;
    };
    // Unset entries hold DDI_INVALID_ID and must add no bit. Entry 39 lies beyond what a 32-bit
    // mask can name.
    std::vector<uint32_t> forty(40, DDI_INVALID_ID);
    forty[0] = 7;
    forty[2] = 9;
    forty[39] = 45;
    const uint32_t three[] = {7, DDI_INVALID_ID, 9};
    // Below 32 entries, mask bit i selects entry i: 0b100 takes entry 2, texture 9, and 0b111 also
    // meets the invalid entry 1 and skips it.
    const Case cases[] = {
        {3, 0b100, {9}},
        {3, 0b111, {7, 9}},
        {40, 0b100, {7, 9, 45}}, // 32 entries or more: the mask is ignored
    };
    const uint32_t context = GrDeviceResolve(m_device)->m_id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Touches add to the set, so without this the previous case's bits would show up in the
        // next one.
        DdiIdResetTouched(context);
        DdiIdTouchTextures(context, c.count, c.count == 3 ? three : forty.data(), c.mask, 0);
        std::vector<uint32_t> bits;
        const std::vector<uint32_t> words = Words(context, DDI_IDS);
        // Turns set bits back into ids: 45 is word 1, bit 13. Comparing ids rather than words
        // leaves the length of the set out of the test.
        for (uint32_t bit = 0; bit < words.size() * 32; ++bit)
            if (words[bit / 32] >> (bit % 32) & 1) bits.push_back(bit);
        EXPECT_EQ(bits, c.expectedBits);
    }
}

TEST_F(DdiIdContexts, TouchedSetGoesOutWithEachFlushAndKeepsItsWords) {
    const uint32_t context = GrDeviceResolve(m_device)->m_id;
    // Id 70 needs word 2, so the set grows to three words and stays that long for the second
    // flush.
    const uint32_t big[] = {70};
    DdiIdTouchTextures(context, 1, big, 1, 0);
    GrDeviceFlush(m_device);
    DdiRecordClearCalls();
    const uint32_t small[] = {3};
    DdiIdTouchTextures(context, 1, small, 1, 0);
    GrDeviceFlush(m_device);
    std::vector<RecordedCmd> cmds = RecordedCmds();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0].Type(), (uint32_t)DDI_CMD_TOUCH_TEXTURES);
    // Six words make 24 bytes: size, command, word count 3, then the set with bit 3 for texture 3.
    EXPECT_EQ(cmds[0].words, (std::vector<uint32_t>{24, DDI_CMD_TOUCH_TEXTURES, 3, 1u << 3, 0, 0}));
    // Zeroed at the end of the flush, but still sent as three words.
    EXPECT_EQ(Words(context, DDI_IDS), (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(DdiIdContexts, TextureRectGoesToBuildersOnlyAndContextClearForgets) {
    const uint32_t context = GrDeviceResolve(m_device)->m_id;
    const GrPixelRect rect = {1, 2, 3, 4};
    DdiIdNotifyTextureRect(12, &rect); // nobody built textures yet: nothing
    DdiIdMarkCreated(context, DDI_TEXTURE, 12);
    DdiIdNotifyTextureRect(12, &rect);
    // Texture 13 was not marked by this context, so of the three notices one is queued.
    DdiIdNotifyTextureRect(13, &rect);
    GrDeviceFlush(m_device);
    std::vector<RecordedCmd> rects;
    for (const RecordedCmd& cmd : RecordedCmds())
        if (cmd.Type() == DDI_CMD_UPDATE_TEXTURE_RECT) rects.push_back(cmd);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].words, (std::vector<uint32_t>{28, DDI_CMD_UPDATE_TEXTURE_RECT, 12, 1, 2, 3, 4}));
    DdiIdContextClear(context);
    EXPECT_TRUE(Words(context, DDI_TEXTURE).empty());
}

// Four threads add and remove ids of one type; every id handed out is unique among the live ones.
TEST(DdiIdThreads, AddAndRemoveOnFourThreads) {
    constexpr unsigned THREADS = 4, ROUNDS = 2000, HELD = 8;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
        threads.emplace_back([] {
            CDdiObject objects[HELD];
            for (unsigned round = 0; round < ROUNDS; ++round) {
                CDdiObject& object = objects[round % HELD];
                // A slot is empty in its first round; from round 8 on it holds the id taken eight
                // rounds earlier, which goes back to the pool while the other threads are adding.
                if (object.m_id != DDI_INVALID_ID) object.ReleaseId();
                object.AssignId(DDI_DYNASET);
                // Had another thread been given the same id, this lookup could find that thread's
                // object instead.
                EXPECT_EQ(DdiIdGet(DDI_DYNASET, object.m_id), &object);
            }
            // With 2000 rounds over 8 slots every object holds an id here, so each can be released
            // without a test.
            for (CDdiObject& object : objects) object.ReleaseId();
        });
    }
    for (std::thread& thread : threads) thread.join();
}
