// OsCredTest.cpp: the stored login through the in-memory store: writing, reading, deleting, malformed
// blobs, a store that does not answer, and proof that neither the secret nor the name reaches the log.
#include "Base/Os/Win32/OsCred.h"

#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Os/Win32/OsCredLocal.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/Cred/PlatCred.h"
#include "Platform/Cred/PlatCredMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives the login functions through callbacks that copy each outcome into a result struct, whose
// call counter exposes a callback that is missed or run twice. The fixture puts its own memory
// store behind those functions, so a test can plant raw blobs, switch the store off or count its
// writes. The log test also goes through the system's store, with the session bus hidden, and
// searches every collected line for the login.
struct ReadResult {
    int calls = 0;
    bool found = false;
    std::u16string user, secret;
};

// A null record means that no login was found; user and secret then stay empty. The strings are
// copied, so the result does not depend on the record after the callback returns.
void OnRead(const OsCredRecord* record, void* param) {
    ReadResult* result = (ReadResult*)param;
    ++result->calls;
    result->found = record != nullptr;
    if (record) {
        result->user = record->userName;
        result->secret = record->secret;
    }
}

// Serves both writes and deletes, which report through the same callback type.
struct WriteResult {
    int calls = 0;
    bool success = false;
};

void OnResult(bool success, void* param) {
    WriteResult* result = (WriteResult*)param;
    ++result->calls;
    result->success = success;
}

// The callback gets the address of a local, so it has to run before OsCredRead returns. Each call
// starts with a fresh counter.
ReadResult Read() {
    ReadResult result;
    OsCredRead(OnRead, &result);
    return result;
}

class OsCred : public ::testing::Test {
protected:
    void SetUp() override { OsCredSetStore(&m_store); }
    // Null selects the system's store again. This runs before m_store is destroyed, so no pointer
    // to a dead store remains.
    void TearDown() override { OsCredSetStore(nullptr); }
    CPlatCredMemoryStore m_store;
};

TEST_F(OsCred, WriteReadDelete) {
    EXPECT_FALSE(Read().found);
    WriteResult written;
    // The secret mixes a character beyond ASCII with one that takes a surrogate pair, so the text
    // must come back unit for unit.
    EXPECT_TRUE(OsCredWrite(u"player@example.com", u"s\u00e9cret \U0001F511", OnResult, &written));
    EXPECT_EQ(written.calls, 1);
    EXPECT_TRUE(written.success);

    ReadResult read = Read();
    EXPECT_EQ(read.calls, 1);
    ASSERT_TRUE(read.found);
    EXPECT_EQ(read.user, u"player@example.com");
    EXPECT_EQ(read.secret, u"s\u00e9cret \U0001F511");

    // A second write replaces the login; without a callback the result is returned.
    EXPECT_TRUE(OsCredWrite(u"other", u"pw", nullptr, nullptr));
    EXPECT_EQ(Read().user, u"other");

    WriteResult deleted;
    EXPECT_TRUE(OsCredDelete(OnResult, &deleted));
    EXPECT_TRUE(deleted.success);
    EXPECT_FALSE(Read().found);
    // Nothing is left to delete, and that counts as failure.
    EXPECT_FALSE(OsCredDelete(nullptr, nullptr));
}

TEST_F(OsCred, MalformedBlobsCountAsAbsent) {
    // Three bytes cannot be split into whole 16-bit characters.
    const uint8_t odd[3] = {'a', 0, 'b'};
    const uint8_t text[4] = {'o', 0, 'k', 0};
    struct Case {
        const char* what;
        const uint8_t* blob;
        unsigned bytes;
        bool found;
    };
    const Case cases[] = {
        {"odd size", odd, 3, false},
        {"empty", text, 0, false},
        {"two characters", text, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Plant puts raw bytes in the store under the name that reads look up, bypassing
        // OsCredWrite, which takes only text.
        m_store.Plant(ProductName(), u"name", c.blob, c.bytes);
        ReadResult read = Read();
        // A malformed blob still gets exactly one callback, with a null record.
        EXPECT_EQ(read.calls, 1);
        EXPECT_EQ(read.found, c.found);
    }
    // The largest blob the store keeps reads back whole and terminated.
    std::u16string longest(PLAT_CRED_MAX_BLOB / 2, u'z');
    EXPECT_TRUE(OsCredWrite(u"name", longest.c_str(), nullptr, nullptr));
    EXPECT_EQ(Read().secret, longest);
    EXPECT_FALSE(OsCredWrite(u"name", (longest + u"z").c_str(), nullptr, nullptr));
}

TEST_F(OsCred, NoStoreMeansNotKept) {
    EXPECT_TRUE(OsCredSupported());
    m_store.available = false;
    EXPECT_FALSE(OsCredSupported());
    WriteResult written;
    // Starts as true so that the false checked below must have come from the callback.
    written.success = true;
    EXPECT_FALSE(OsCredWrite(u"name", u"secret", OnResult, &written));
    EXPECT_EQ(written.calls, 1);
    EXPECT_FALSE(written.success);
    EXPECT_EQ(m_store.writes, 0u); // refused before the store is asked
    EXPECT_FALSE(Read().found);
}

// A global, because the log handler has no parameter for passing a context; the test clears it
// before use.
std::vector<std::u16string> s_logged;

unsigned Collect(unsigned, const wchar* text) {
    s_logged.push_back(text);
    return 0;
}

// Unsets an environment variable for the scope.
class CUnsetEnv {
public:
    // Keeps a copy of the old value before unsetting. The destructor restores it only if there was
    // one.
    explicit CUnsetEnv(const char* name) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        unsetenv(name);
    }
    ~CUnsetEnv() {
        if (m_had) setenv(m_name, m_old.c_str(), 1);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

// Repeats the operations with the store working, switched off and replaced by the system's, since
// failure paths write log lines of their own.
TEST_F(OsCred, NoSecretReachesTheLog) {
    s_logged.clear();
    LogAddHandler(Collect);
    const wchar* secret = u"Hunter2-Secret";
    const wchar* user = u"LoginName-Secret";
    OsCredWrite(user, secret, nullptr, nullptr);
    Read();
    OsCredDelete(nullptr, nullptr);
    m_store.available = false;
    OsCredWrite(user, secret, nullptr, nullptr);
    Read();
    {
        // The system's store without a session bus: unavailable, and it says so without the secret.
        COsTestFolder runtime;
        CUnsetEnv bus("DBUS_SESSION_BUS_ADDRESS");
        const char* oldRuntime = getenv("XDG_RUNTIME_DIR");
        std::string saved = oldRuntime ? oldRuntime : "";
        // The session bus is by convention also looked for in this folder, so pointing it at an
        // empty one hides the bus even with its address unset.
        setenv("XDG_RUNTIME_DIR", runtime.Native().c_str(), 1);
        OsCredSetStore(nullptr);
        EXPECT_FALSE(PlatCredSystemStore()->Available());
        EXPECT_FALSE(OsCredWrite(user, secret, nullptr, nullptr));
        EXPECT_FALSE(Read().found);
        EXPECT_FALSE(OsCredDelete(nullptr, nullptr));
        // Restored inside the block, before the runtime folder object is destroyed.
        if (oldRuntime)
            setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    LogRemoveHandler(Collect);
    // Searches for only the first part of each string, so a shortened copy in the log is caught
    // too.
    for (const std::u16string& line : s_logged) {
        EXPECT_EQ(line.find(u"Hunter2"), std::u16string::npos);
        EXPECT_EQ(line.find(u"LoginName"), std::u16string::npos);
    }
}

} // namespace
