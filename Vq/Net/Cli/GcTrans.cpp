// GcTrans.cpp: transactions: the FIFO list, the state machine that runs its head, cancellation, the replies'
// entry points and the login-state record.
#include "Vq/Net/Cli/GcLocal.h"
#include "Vq/Net/Cli/GcPortal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"

using Gc::GcTrans;
using Gc::GcTransLink;

namespace {

TList<GcTransLink> s_transList(offsetof(GcTransLink, link));

GcTrans* Head() {
    GcTransLink* node = s_transList.Head();
    return node ? node->trans : nullptr;
}

GcTrans* Next(GcTrans* trans) {
    GcTransLink* node = s_transList.Next(&trans->m_link);
    return node ? node->trans : nullptr;
}
uint32_t s_lastTransId;
FGcTestStatus s_testStatus;

uint32_t NextTransId() {
    // Why: 0 marks "no transaction" in replies and in the game connection, so the counter skips it.
    if (!++s_lastTransId) ++s_lastTransId;
    return s_lastTransId;
}

// The connection status a transaction waits on, with the account connection's id when it is up.
int QueryStatus(const GcTrans* trans, uint32_t* connId) {
    if (s_testStatus) return s_testStatus(trans->m_protocol, connId);
    switch (trans->m_protocol) {
    case GC_PROTOCOL_AUTH:
        return Gc::GcAuthCmdQueryServerError(connId);
    case GC_PROTOCOL_GAME:
        *connId = 0;
        return (int)GcGetGameConnError();
    default:
        ASSERT_NO_CASE(protocol);
    }
}

GcTrans* FindById(uint32_t transId) {
    for (GcTrans* trans = Head(); trans; trans = Next(trans))
        if (trans->m_transId == transId) return trans;
    return nullptr;
}

// The time-out of the transaction whose id the timer carries. One that ended meanwhile is gone from the list
// (ids are not reused), so its timer finds nothing to do.
void OnTimeout(const EventHdr*, const void* data) {
    GcTrans* trans = FindById(((const EventTimerData*)data)->param);
    if (!trans || trans->m_error || trans->m_state == GC_STATE_DONE) return;
    LogMsg(
        LOG_ERROR,
        "GcTransTimeout: operation %u had no answer within %u ms; its connection is closed and it ends with "
        "error %u",
        trans->m_operation & 0xFFFF, trans->m_timeoutMs, GC_ERROR_CONN_LOST);
    trans->m_error = GC_ERROR_CONN_LOST;
    // Why: the server is taken as gone, as the player is told; a late answer on the same connection must not
    // act on a request that has already failed (a login's data would log the connection in).
    GcConnClose(trans->m_protocol);
    GcProcessTransactions();
}

void StepNew(GcTrans* trans) {
    if (!trans->Begin()) return;
    trans->m_state = GC_STATE_WAIT_CONN;
    if (trans->m_timeoutMs) EventSetTimer((float)trans->m_timeoutMs / 1000.0f, OnTimeout, trans->m_transId);
}

void StepWaitConn(GcTrans* trans) {
    const int status = QueryStatus(trans, &trans->m_connId);
    if (status == -1) return;
    if (status) {
        trans->m_error = (uint32_t)status;
        return;
    }
    trans->Send();
    trans->m_state = GC_STATE_WAIT_REPLY;
}

void StepWaitReply(GcTrans* trans) {
    uint32_t connId = 0;
    const int status = QueryStatus(trans, &connId);
    if (status)
        trans->m_error = status == -1 ? GC_ERROR_CONN_LOST : (uint32_t)status;
    else if (connId != trans->m_connId)
        trans->m_error = GC_ERROR_CONN_LOST; // the connection was replaced after the request went out
}

// Runs trans until it waits or ends; true when it ended (and was deleted).
bool RunOne(GcTrans* trans) {
    for (;;) {
        if (trans->m_error || trans->m_state == GC_STATE_DONE) {
            trans->OnPostEvent();
            if (trans->m_error == 14 || (trans->m_operation & GC_OP_LOGIN_STATE)) GcPostLoginState();
            delete trans;
            return true;
        }
        const uint32_t oldState = trans->m_state;
        switch (oldState) {
        case GC_STATE_NEW:
            StepNew(trans);
            if (!trans->m_error && trans->m_state == oldState) return false; // Begin said "not yet"
            break;
        case GC_STATE_WAIT_CONN:
            StepWaitConn(trans);
            if (!trans->m_error && trans->m_state == oldState) return false; // still connecting
            break;
        case GC_STATE_WAIT_REPLY:
            StepWaitReply(trans);
            if (!trans->m_error) return false; // waiting for the reply
            break;
        default:
            ASSERT_NO_CASE(m_state);
        }
        if (!trans->m_error && trans->m_state == oldState) ASSERT_TEXT("m_error || (m_state != oldState)");
    }
}

} // namespace

namespace Gc {

GcTrans::GcTrans(uint32_t operationWord, uint32_t protocol, uint32_t timeoutMs)
    : m_operation(operationWord), m_protocol(protocol), m_state(GC_STATE_NEW), m_error(0), m_connId(0),
      m_transId(NextTransId()), m_timeoutMs(timeoutMs) {
    if (protocol != GC_PROTOCOL_AUTH && protocol != GC_PROTOCOL_GAME) ASSERT_NO_CASE(protocol);
    m_link.trans = this;
    s_transList.LinkTail(&m_link);
}

GcTrans::~GcTrans() {
    s_transList.Unlink(&m_link);
}

int GcTrans::Begin() {
    ASSERT(m_protocol == GC_PROTOCOL_AUTH);
    NetAddr cached;
    GcConnGetLastGood(&cached);
    GcConnAuthConnect(1, &cached);
    return 1;
}

GcTrans* GcTransFindWaiting(uint32_t transId) {
    for (GcTrans* trans = Head(); trans; trans = Next(trans))
        if (trans->m_transId == transId && trans->m_state == GC_STATE_WAIT_REPLY) return trans;
    return nullptr;
}

bool GcTransPending() {
    return Head() != nullptr;
}

void GcTransDeleteAll() {
    while (GcTrans* trans = Head()) delete trans;
}

} // namespace Gc

void GcProcessTransactions() {
    while (GcTrans* head = Head())
        if (!RunOne(head)) return;
}

void GcCancelMatching(uint32_t mask) {
    const uint32_t code = mask & 0xFFFF;
    const uint32_t groups = mask & 0xFFFF0000;
    for (GcTrans* trans = Head(); trans; trans = Next(trans))
        if ((trans->m_operation & 0xFFFF) == code || (trans->m_operation & groups)) trans->m_error = 1;
    if (mask & GC_OP_CLOSE_GAME) GcCloseGameConn(0);
}

void GcCancel(uint32_t operation) {
    // Why: before its transaction exists a login is only the portal's request; cancelling stops that too.
    constexpr uint32_t GC_OPERATION_LOGIN = 1;
    if ((operation & 0xFFFF) == GC_OPERATION_LOGIN) GcPortalAbort();
    GcCancelMatching(operation & 0xFFFF);
    GcProcessTransactions();
}

int GcTransComplete(uint32_t transId, uint32_t error) {
    GcTrans* trans = Gc::GcTransFindWaiting(transId);
    if (!trans) return 0;
    trans->m_state = GC_STATE_DONE;
    trans->m_error = error;
    return error == 0;
}

void GcTransSetString(uint32_t transId, const wchar* text) {
    if (GcTrans* trans = Gc::GcTransFindWaiting(transId)) trans->SetString(text);
}

void GcTransSetRecord(uint32_t transId, uint32_t value, const NetAddr* addr, uint32_t error) {
    GcTrans* trans = Gc::GcTransFindWaiting(transId);
    if (!trans) return;
    trans->SetRecord(addr, value);
    trans->m_state = GC_STATE_DONE;
    trans->m_error = error;
}

void GcPostLoginState() {
    const uint32_t state = GcLoginHasCharacter() && GcIsLoggedIn() ? 1 : 0;
    GcPost(GC_REC_LOGIN_STATE, &state, sizeof(state));
}

void GcTestSetStatus(FGcTestStatus status) {
    s_testStatus = status;
}
