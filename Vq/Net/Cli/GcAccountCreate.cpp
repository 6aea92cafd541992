// GcAccountCreate.cpp: the account requests the account server does not serve on this system: account
// creation (it ends at once, pointing at the account web site), the platform account's link, and the link
// choice sent as account message 38.
#include "Vq/Net/Cli/Gc.h"

#include "Vq/Net/Cli/GcLocal.h"
#include "Vq/Net/Cli/GcPlatform.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace {

constexpr uint32_t OP_CREATE_ACCOUNT = 0x80000000; // operation 0
constexpr uint32_t REC_CREATE_ACCOUNT = 13;
constexpr uint32_t ERROR_CREATE_ON_WEB = 84;
constexpr uint32_t REC_PLATFORM_LINK = 209;
constexpr uint32_t ERROR_LINK_UNAVAILABLE = 253;

// Why a transaction that never sends: it keeps the list's order and GcCancel(0) as every request has them,
// and its record reaches the screens the same way a server's answer would.
class CCreateAccountTrans : public Gc::GcTrans {
public:
    CCreateAccountTrans() : GcTrans(OP_CREATE_ACCOUNT, GC_PROTOCOL_AUTH) {}
    int Begin() override {
        LogMsg(LOG_ERROR, "GcCreateAccount: the account server has no account creation; error %u (the "
                          "account web site)",
               ERROR_CREATE_ON_WEB);
        m_error = ERROR_CREATE_ON_WEB;
        return 0;
    }
    void Send() override {}
    void OnPostEvent() override {
        const uint32_t error = m_error;
        GcPost(REC_CREATE_ACCOUNT, &error, sizeof(error));
    }
};

} // namespace

void GcCreateAccount(const wchar* email, const wchar* password) {
    // Neither the address nor the password goes anywhere; the password is the caller's to clear.
    (void)email;
    (void)password;
    new CCreateAccountTrans();
    GcProcessTransactions();
}

void GcPlatformLinkAccount() {
    if (!GcPlatformGetTicket()) ASSERT_TEXT("authToken");
    uint8_t record[28] = {};
    memcpy(record, &ERROR_LINK_UNAVAILABLE, sizeof(ERROR_LINK_UNAVAILABLE));
    GcPost(REC_PLATFORM_LINK, record, sizeof(record));
}

int GcSendPlatformLinkChoice(uint8_t choice) {
    uint32_t id = 0;
    const int status = Gc::GcAuthCmdQueryServerError(&id);
    if (!status) GcAuthCmdSendPlatformLinkChoice(GcAuthGetConn()->conn, choice);
    return status;
}
