// DownloadTest.cpp: the downloader's requests over a recording file client: flags turned into file-client
// priorities, batching, tracked requests with pausing and resubmission, completion procedures, and the
// windowless start-up update.
#include "Vq/Download/Download.h"
#include "Vq/Download/DnLocal.h"
#include "Vq/Download/Tests/DnFakeClient.h"

#include "Platform/Clock/PlatClockFake.h"
#include "Vq/Const/Const.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fake clock started at 1000, a newly installed fake file client and enabled
// downloads. Fc() and Requests() give the fake's live state, so a test both scripts the answers
// there and reads back what the downloader asked for.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        PlatClockFakeStart(1000, 0);
        DnFakeClient::Install();
        // Some tests end with downloads disabled, so they are enabled again here or the next test
        // would ask for nothing.
        DownloadSetEnabled(1);
    }
    void TearDown() override {
        DnFakeClient::Remove();
        PlatClockFakeStop();
    }
    static DnFakeClient& Fc() { return DnFakeClient::Get(); }
    static const std::vector<DnFakeRequest>& Requests() { return Fc().requests; }
};

// The three lists differ in length and share no id, so a request can be told from its ids alone,
// also after joining or resubmission.
const uint32_t IDS_A[] = {11, 12};
const uint32_t IDS_B[] = {13};
const uint32_t IDS_C[] = {14, 15, 16};

TEST_F(Download, FlagsBecomeFileClientPriorityAndRequestFlags) {
    // The flags given to the downloader, and the whole flag word the file client must then
    // receive.
    struct Case {
        uint32_t flags;
        uint32_t fcFlags;
    };
    // The priority is 1 by default, 2 for high and 0 for low; with both flags set, high wins. The
    // cancelable and tracked flags concern only the downloader, so the last case sends a plain 1.
    const Case cases[] = {
        {0, 1},
        {DOWNLOAD_FLAG_HIGH_PRIORITY, 2},
        {DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_CANCELABLE, 0},
        {DOWNLOAD_FLAG_LOW_PRIORITY | DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_CANCELABLE, 2},
        {DOWNLOAD_FLAG_NO_DEPENDENCIES, 1 | FC_REQUEST_NO_DEPENDENCIES},
        {DOWNLOAD_FLAG_ALL_FILES, 1 | FC_REQUEST_ALL_FILES},
        {DOWNLOAD_FLAG_NO_DEPENDENCIES | DOWNLOAD_FLAG_ALL_FILES | DOWNLOAD_FLAG_HIGH_PRIORITY,
         2 | FC_REQUEST_NO_DEPENDENCIES | FC_REQUEST_ALL_FILES},
        {DOWNLOAD_FLAG_TRACKED | DOWNLOAD_FLAG_CANCELABLE_EXTRA, 1},
    };
    for (const Case& c : cases) {
        DownloadQueueFiles(2, IDS_A, c.flags);
        ASSERT_FALSE(Requests().empty());
        EXPECT_EQ(Requests().back().flags, c.fcFlags) << std::hex << c.flags;
        EXPECT_EQ(Requests().back().ids, std::vector<uint32_t>(IDS_A, IDS_A + 2));
    }
    // Without batching each call makes its own request, even though all the cases ask for the same
    // two ids: eight calls, eight requests.
    EXPECT_EQ(Requests().size(), std::size(cases));
    EXPECT_TRUE(DownloadIsBusy());
}

TEST_F(Download, NothingIsAskedForWithoutIdsOrWhileDisabled) {
    DownloadQueueFiles(0, IDS_A, 0);
    // The first call fails on its count of zero while downloads are enabled, the second has valid
    // ids but is disabled, so each condition is tested by itself.
    DownloadSetEnabled(0);
    DownloadQueueFiles(2, IDS_A, 0);
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(DownloadIsBusy());
}

TEST_F(Download, BatchingJoinsEqualFlagsAndFlushesBeforeOtherFlags) {
    // Mode 1 gathers requests instead of submitting them. The second call has the flags of the
    // first and joins it; the third has others, which forces out 11, 12, 13 as one request while
    // 14, 15, 16 wait for the explicit flush.
    DownloadSetMode(1);
    DownloadQueueFiles(2, IDS_A, DOWNLOAD_FLAG_CANCELABLE);
    DownloadQueueFiles(1, IDS_B, DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_TRUE(Requests().empty());
    DownloadQueueFiles(3, IDS_C, DOWNLOAD_FLAG_HIGH_PRIORITY);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].ids, (std::vector<uint32_t>{11, 12, 13}));
    EXPECT_EQ(Requests()[0].flags, 1u);
    DownloadFlushBatch();
    ASSERT_EQ(Requests().size(), 2u);
    EXPECT_EQ(Requests()[1].ids, (std::vector<uint32_t>{14, 15, 16}));
    EXPECT_EQ(Requests()[1].flags, 2u);
    DownloadFlushBatch(); // an empty batch asks for nothing
    EXPECT_EQ(Requests().size(), 2u);
    // The batched cancelable request is tracked: cancelling reaches its task.
    DownloadCancelTracked();
    // Only the first request was cancelable, so the high-priority one is left running.
    EXPECT_EQ(Fc().cancelled, (std::vector<uint32_t>{Requests()[0].task}));
}

TEST_F(Download, ModesSetTheFileClientWorkMode) {
    // Indexed by mode: 0 and 3 give the same word, 1 and 2 share another, and 4 has its own.
    const uint32_t expected[] = {1, 0x40000002, 0x40000002, 1, 0xC0000002};
    for (uint32_t mode = 0; mode < 5; ++mode) DownloadSetMode(mode);
    EXPECT_EQ(Fc().workModes, std::vector<uint32_t>(std::begin(expected), std::end(expected)));
    // Mode 0 is set again only after the comparison, since this call too would add to the recorded
    // work modes.
    DownloadSetMode(0);
}

// Whether the tracker still holds at zero: all files expanded shows 4096 unless held.
bool Holding() {
    FcProgress p{};
    uint32_t change, value, phase, bytes, rate;
    int32_t left;
    ITrackGetState(FILECLI_STATE_CONNECTED, &p, &change, nullptr, &value, &phase, &bytes, &rate, &left);
    return value == 0;
}

TEST_F(Download, TrackedRequestReleasesTheHoldWhenItIsSubmitted) {
    // The first half queues in mode 2, where a tracked request waits in the batch: queuing it must
    // not release the hold, flushing it must.
    ITrackBegin(1, 0);
    DownloadSetMode(2);
    DownloadQueueFiles(2, IDS_A, DOWNLOAD_FLAG_TRACKED);
    EXPECT_TRUE(Holding());
    DownloadFlushBatch();
    EXPECT_FALSE(Holding());
    DownloadSetMode(0);
    // The second half submits at once: an untracked request leaves the hold in place, and the
    // tracked one after it releases it without a flush.
    ITrackBegin(1, 0);
    DownloadQueueFiles(2, IDS_A, 0);
    EXPECT_TRUE(Holding());
    DownloadQueueFiles(2, IDS_A, DOWNLOAD_FLAG_TRACKED);
    EXPECT_FALSE(Holding());
    ITrackEnd();
}

TEST_F(Download, PausedRequestsAreHeldThenResubmitted) {
    // The fake's task numbers start at 1 here, which is what the state set for task 2 and the
    // expected cancellation of task 1 rely on.
    DownloadQueueFiles(2, IDS_A, DOWNLOAD_FLAG_CANCELABLE);       // task 1, running
    DownloadQueueFiles(1, IDS_B, DOWNLOAD_FLAG_CANCELABLE_EXTRA); // task 2, ended before the pause
    Fc().taskStates[2] = FILECLI_STATE_COMPLETE;
    DownloadSetPaused(1);
    EXPECT_EQ(Fc().cancelled, (std::vector<uint32_t>{1}));
    // A direct submission of a cancelable request is refused with -1 while paused, whereas the
    // queuing call below keeps the request for later.
    EXPECT_EQ(DownloadSubmit(3, IDS_C, DOWNLOAD_FLAG_CANCELABLE), -1);
    DownloadQueueFiles(3, IDS_C, DOWNLOAD_FLAG_CANCELABLE); // tracked, not submitted
    DownloadQueueFiles(1, IDS_B, 0);                        // not cancelable: submitted at once
    ASSERT_EQ(Requests().size(), 3u);
    EXPECT_EQ(Requests()[2].ids, (std::vector<uint32_t>{13}));
    // Resuming adds two requests to the three: the interrupted 11, 12 and then the held 14, 15,
    // 16, in the order they were queued. Task 2 had completed, so its id 13 is not asked for
    // again.
    DownloadSetPaused(0);
    ASSERT_EQ(Requests().size(), 5u);
    EXPECT_EQ(Requests()[3].ids, (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(Requests()[4].ids, (std::vector<uint32_t>{14, 15, 16}));
    // The resubmitted tasks are the ones a cancellation reaches now.
    DownloadCancelTracked();
    EXPECT_EQ(Fc().cancelled, (std::vector<uint32_t>{1, Requests()[3].task, Requests()[4].task}));
}

TEST_F(Download, DisablingForgetsTrackedRequestsWithoutCancellingThem) {
    DownloadQueueFiles(2, IDS_A, DOWNLOAD_FLAG_CANCELABLE);
    // Disabling empties the tracked list and enabling does not bring it back, so the cancellation
    // below finds no task to reach.
    DownloadSetEnabled(0);
    DownloadSetEnabled(1);
    DownloadCancelTracked();
    EXPECT_TRUE(Fc().cancelled.empty());
}

TEST_F(Download, RequeueBackgroundReplacesTheExtraListWithManifestsOneAndTwo) {
    DownloadQueueFiles(2, IDS_A, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    DownloadRequeueBackground();
    // The old extra request, task 1, is cancelled before its replacements are checked: manifest 1
    // goes out at normal priority 1 and manifest 2 at low priority 0.
    EXPECT_EQ(Fc().cancelled, (std::vector<uint32_t>{1}));
    ASSERT_EQ(Requests().size(), 3u);
    unsigned count1 = 0, count2 = 0;
    ConstManifestGet(1, &count1);
    ConstManifestGet(2, &count2);
    EXPECT_EQ(Requests()[1].ids.size(), count1);
    EXPECT_EQ(Requests()[1].flags, 1u);
    EXPECT_EQ(Requests()[2].ids.size(), count2);
    EXPECT_EQ(Requests()[2].flags, 0u);
}

// The callbacks take no argument, so they count in file-level variables, which each test has to
// reset before use.
unsigned s_calls[2];
void ProcA() {
    ++s_calls[0];
}
void ProcB() {
    ++s_calls[1];
}

TEST_F(Download, WhenIdleRunsOnceWhenFilesArriveOrEverythingIsDone) {
    s_calls[0] = s_calls[1] = 0;
    DownloadWhenIdle(ProcA, 0); // nothing ever submitted: at once
    EXPECT_EQ(s_calls[0], 1u);
    DownloadQueueFiles(2, IDS_A, DOWNLOAD_FLAG_CANCELABLE);
    DownloadWhenIdle(ProcA, 0);
    // The same procedure is registered twice on purpose; the count must rise by one only, from 1
    // to 2.
    DownloadWhenIdle(ProcA, 0);
    // The second argument chooses the moment: 0 runs the procedure once all files are downloaded,
    // 1 waits until the file client reports everything complete.
    DownloadWhenIdle(ProcB, 1);
    Fc().progress.totalFileCount = 2;
    Fc().progress.downloadIndex = 1;
    uint32_t bytes = 0;
    // Reading the progress is what runs the waiting procedures. With one of two files received,
    // none is due yet.
    DownloadGetProgress(&bytes);
    EXPECT_EQ(s_calls[0], 1u);
    Fc().progress.downloadIndex = 2; // downloaded, not yet expanded
    DownloadGetProgress(&bytes);
    EXPECT_EQ(s_calls[0], 2u);
    EXPECT_EQ(s_calls[1], 0u);
    EXPECT_FALSE(DownloadIsBusy());
    // Completion runs ProcB, while ProcA stays at 2 because it left the list when it ran.
    Fc().state = FILECLI_STATE_COMPLETE;
    DownloadGetProgress(&bytes);
    EXPECT_EQ(s_calls[0], 2u);
    EXPECT_EQ(s_calls[1], 1u);
    // Everything done freed the tracked requests.
    DownloadCancelTracked();
    EXPECT_TRUE(Fc().cancelled.empty());
}

TEST_F(Download, RemovedCallbackIsNotRun) {
    s_calls[0] = 0;
    DownloadQueueFiles(2, IDS_A, 0);
    DownloadWhenIdle(ProcA, 1);
    DownloadRemoveCallback(ProcA);
    // This state would run a procedure registered with 1, so a count of zero shows that the
    // removal took effect.
    Fc().state = FILECLI_STATE_COMPLETE;
    uint32_t bytes = 0;
    DownloadGetProgress(&bytes);
    EXPECT_EQ(s_calls[0], 0u);
}

// ---- The windowless update ----

TEST_F(Download, HeadlessUpdateFetchesTheStartupManifestWhenTheProgramIsCurrent) {
    // The second pass repeats everything for an image, whose request differs by the extra bit
    // 0x40.
    for (uint32_t image : {0u, 1u}) {
        SCOPED_TRACE(image);
        DnFakeClient::Install();
        DownloadSetEnabled(1);
        DownloadAttachArchive(image, 0);
        Fc().programState = FILECLI_STATE_CONNECTING;
        EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_STARTING);
        Fc().programState = FILECLI_STATE_COMPLETE;
        // A program id equal to the running one lets the update go on, and the same poll already
        // submits the manifest.
        Fc().programFileId = ConstProgramFileId();
        EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_MANIFEST);
        ASSERT_EQ(Requests().size(), 1u);
        unsigned count = 0;
        ConstManifestGet(0, &count);
        EXPECT_EQ(Requests()[0].ids.size(), count);
        EXPECT_EQ(Requests()[0].flags, image ? 0x42u : 0x2u);
        EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_MANIFEST);
        Fc().taskStates[Requests()[0].task] = FILECLI_STATE_COMPLETE;
        // The poll that sees the files arrive still answers MANIFEST, so that the finished progress is shown.
        EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_MANIFEST);
        EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_DONE);
        // DONE is a resting state: polling again neither restarts nor changes it.
        EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_DONE);
        EXPECT_EQ(Fc().attaches, 1u);
    }
}

TEST_F(Download, HeadlessUpdateFails) {
    struct Case {
        const char* name;
        EFileCliState programState;
        uint32_t programId;
        EFileCliState taskState; // of the manifest, when asked for
        unsigned requests;
    };
    // The third case gets as far as its request only if 387425 is what ConstProgramFileId returns;
    // 387426 differs and stops the update before any request.
    const Case cases[] = {
        {"no server", FILECLI_STATE_CONNECT_FAILURE, 0, FILECLI_STATE_CONNECTED, 0},
        {"new program", FILECLI_STATE_COMPLETE, 387426, FILECLI_STATE_CONNECTED, 0},
        {"manifest fails", FILECLI_STATE_COMPLETE, 387425, FILECLI_STATE_CONNECT_FAILURE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DnFakeClient::Install();
        DownloadSetEnabled(1);
        DownloadAttachArchive(0, 0);
        Fc().programState = c.programState;
        Fc().programFileId = c.programId;
        // The manifest is the first request on a newly installed fake, so it becomes task 1. The
        // state can be set before that task exists.
        Fc().taskStates[1] = c.taskState;
        uint32_t state = DOWNLOAD_STATE_STARTING;
        // The loop relies on the unfinished states being numbered below PATCHED. Three polls are
        // the limit, so an update that never ends fails the test instead of hanging it.
        for (int i = 0; i < 3 && state < DOWNLOAD_STATE_PATCHED; ++i) state = DownloadHeadlessPoll();
        EXPECT_EQ(state, DOWNLOAD_STATE_FAILED);
        EXPECT_EQ(Requests().size(), c.requests);
        EXPECT_EQ(DownloadHeadlessPoll(), DOWNLOAD_STATE_FAILED);
    }
}

TEST_F(Download, RunUpdateRunsTheUpdateToItsEnd) {
    Fc().programState = FILECLI_STATE_COMPLETE;
    Fc().programFileId = ConstProgramFileId();
    // Both runs below use one fake, so their manifests become tasks 1 and 2. Both are completed in
    // advance, as nothing could change them while DownloadRunUpdate is running.
    Fc().taskStates[1] = Fc().taskStates[2] = FILECLI_STATE_COMPLETE;
    EXPECT_EQ(DownloadRunUpdate(0, 0, 0, 0, 0), 1u);
    EXPECT_EQ(DownloadRunUpdate(0, 1, 0, 0, 0), 0u); // an image: the client does not start
    EXPECT_EQ(Requests()[1].flags, 0x42u);
    Fc().programFileId = 1;
    EXPECT_EQ(DownloadRunUpdate(0, 0, 0, 0, 0), 0u);
    // The program id still differs here, so the result 1 shows that disabled downloads skip the
    // program check altogether.
    DownloadSetEnabled(0);
    EXPECT_EQ(DownloadRunUpdate(0, 0, 0, 0, 0), 1u);
}

} // namespace
