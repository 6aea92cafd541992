// MainUpdateFaultTest.cpp: the program's start-up update against test file servers that misbehave: with
// each fault made once the update fetches every start-up file from the server again (or from a second one)
// and the client starts; a server that never says hello is timed out, and one whose dependency table cannot
// be used is given up; repeated losses are told in the progress log. The runs go side by side: each waits
// out the file servers' 10 s retry time per fault.
#include "Vq/Main/Tests/MainProcessSupport.h"

#include "Base/Rtl/Str.h"

#include <memory>

namespace {

struct UpdateFaultRun {
    const char* name;
    FileServerFaults faults;
    bool splash;
    bool starts;        // else the update fails and the program exits 1 without starting the client
    const char* logged; // a line the log must hold
};

bool UpdateFaultStartupFilesSent(const CProgramFolder& folder) {
    std::vector<uint32_t> sent;
    for (PeerFile* peer : {folder.Peer(), folder.Second()}) {
        if (!peer) continue;
        for (const PeerFileRequest& request : PeerFileGetStats(peer).requests) sent.push_back(request.fileId);
    }
    std::vector<uint32_t> expected = {DEP_TABLE_FILE_ID};
    const uint32_t* ids = ConstManifestGet(0, nullptr);
    for (unsigned n = 0; n < STARTUP_FILES; ++n) expected.push_back(PeerContentFileId(ids[n]));
    for (uint32_t id : expected)
        if (std::find(sent.begin(), sent.end(), id) == sent.end()) return false;
    return true;
}

TEST(MainUpdateFault, EachFaultMadeOnceStillFetchesEveryFileAndAHelloThatNeverComesTimesOut) {
    char unableToConnect[256];
    StrToUtf8(unableToConnect, ConstTxtEmbGetText(8), sizeof(unableToConnect));
    *std::find(unableToConnect, unableToConnect + sizeof(unableToConnect) - 1, '\n') = 0; // the first line
    const UpdateFaultRun runs[] = {
        {"records",
         {{PEER_FILE_FAULT_TYPE, PEER_FILE_FAULT_HEADER_TWICE, PEER_FILE_FAULT_DATA_PAST_END,
           PEER_FILE_FAULT_UNREQUESTED}},
         false,
         true,
         "Download progress: the file server broke off 4 transfers in a row"},
        {"sizes, sequence and reset, splash",
         {{PEER_FILE_FAULT_OVER_LIMIT, PEER_FILE_FAULT_SEQUENCE, PEER_FILE_FAULT_RESET}},
         true,
         true,
         "Download progress: the file server broke off 3 transfers in a row"},
        {"stall", {{PEER_FILE_FAULT_STALL}}, false, true, "the current file server went quiet"},
        // The second server answers after the first one's short hello was refused.
        {"short hello",
         {{PEER_FILE_FAULT_SHORT_HELLO}, PEER_FILE_FAULT_NONE, true, 1000},
         false,
         true,
         "record type 2 of 16 bytes is too short"},
        {"no hello, splash", {{}, PEER_FILE_FAULT_SILENT}, true, false, "sent no hello within 10000 ms"},
        // The only server: the retry on the pair's other port is refused, and the one after it is answered.
        {"no hello once, the only server", {{PEER_FILE_FAULT_SILENT}}, false, true, "sent no hello within 10000 ms"},
        {"short hello, the only server, splash",
         {{PEER_FILE_FAULT_SHORT_HELLO}},
         true,
         true,
         "record type 2 of 16 bytes is too short"},
        // Each copy of the table is refused; after four in a row the update ends instead of asking for ever.
        {"a dependency table entry below its base id, splash",
         {{}, PEER_FILE_FAULT_DEP_BELOW_BASE},
         true,
         false,
         "the file servers sent an unusable dependency table 4 times in a row"},
    };
    struct Started {
        std::unique_ptr<CProgramFolder> folder;
        pid_t pid;
    };
    std::vector<Started> started;
    for (const UpdateFaultRun& run : runs) {
        auto folder = std::make_unique<CProgramFolder>(EServer::Current, run.faults);
        const pid_t pid = folder->Start(run.splash ? std::vector<std::string>{"-log"}
                                                   : std::vector<std::string>{"-nopatchui", "-log"});
        started.push_back({std::move(folder), pid});
    }
    for (size_t i = 0; i < started.size(); ++i) {
        const UpdateFaultRun& run = runs[i];
        const CProgramFolder& folder = *started[i].folder;
        SCOPED_TRACE(run.name);
        if (run.starts) {
            // Bounded well above the runs' retry times (10 s a fault, 30 s of silence for the stall).
            EXPECT_TRUE(folder.WaitForLog("DnSplashDestroy()", 150)) << folder.Log();
            kill(started[i].pid, SIGTERM);
            EXPECT_EQ(CProgramFolder::WaitBounded(started[i].pid), 0);
            EXPECT_EQ(PeerFileGetStats(folder.Peer()).faultsMade, (unsigned)run.faults.once.size());
            EXPECT_TRUE(UpdateFaultStartupFilesSent(folder));
            EXPECT_EQ(folder.Log().find("Download failed"), std::string::npos) << folder.Log();
        } else {
            EXPECT_EQ(CProgramFolder::WaitBounded(started[i].pid), 1) << "a clean failure, not a hang (-1)";
            EXPECT_NE(folder.Log().find(unableToConnect), std::string::npos) << folder.Log();
        }
        const std::string log = folder.Log();
        EXPECT_NE(log.find(run.logged), std::string::npos) << log;
        EXPECT_EQ(log.find("UiInitialize(") != std::string::npos, run.starts) << log;
    }
}

} // namespace
