// MsgChannel.cpp: the channel registry, the registration of description tables and the worst-case size of
// a description.
#include "Net/Msg/MsgLocal.h"

#include "Base/Rtl/Assert.h"

#include <mutex>
#include <new>

namespace {

// Why: tables register from static initialisers of any file; the registry is built at its first use,
// never by the order of static initialisation, and stays locked against later registrations from threads.
struct MsgRegistry {
    LIST_DECLARE(MsgChannel, link) channels;
    // Recursive because both unregister functions call MsgChannelRelease, which takes the lock
    // again, while they hold it.
    std::recursive_mutex lock;
    // Frees the channels still listed, whatever their reference count. A channel that was
    // unregistered but is still held is no longer in the list and is not touched.
    ~MsgRegistry() {
        while (MsgChannel* channel = channels.Head()) {
            channels.Unlink(channel);
            channel->~MsgChannel();
            MemFree(channel);
        }
    }
};

MsgRegistry& Registry() {
    static MsgRegistry s_registry;
    return s_registry;
}

// The id and the owner together form the key, so one id can exist once per owner. The caller must
// hold the registry lock.
MsgChannel* Find(uint32_t channelId, const void* owner) {
    for (MsgChannel* channel = Registry().channels.Head(); channel;
         channel = Registry().channels.Next(channel))
        if (channel->channelId == channelId && channel->owner == owner) return channel;
    return nullptr;
}

void Destroy(MsgChannel* channel) {
    channel->~MsgChannel(); // unlinks it from the registry
    MemFree(channel);
}

MsgChannel* MsgChannelCreate(uint32_t channelId, const void* owner) {
    MsgChannel* channel = Find(channelId, owner);
    if (!channel) {
        channel = new (MemAlloc(sizeof(MsgChannel), 0, __FILE__, __LINE__)) MsgChannel;
        channel->channelId = channelId;
        channel->owner = owner;
        channel->maxDecodedBytes = 0;
        // This first reference belongs to the registry; MsgChannelUnregister, or
        // MsgChannelUnregisterMsgs once the tables are empty, gives it back.
        channel->refCount.store(1);
        channel->m_sendMsgs.SetChunk(32);
        channel->m_recvMsgs.SetChunk(21);
        Registry().channels.LinkTail(channel);
    }
    // A count of 1 means that only the registry holds the channel. A holder was told
    // maxDecodedBytes when it acquired the channel, and further registrations can raise that
    // value.
    ASSERT(channel->refCount.load() == 1);
    return channel;
}

// Grows table to hold the highest id of the entries, new entries empty.
template <class Desc> void GrowFor(TArray<Desc>* table, const Desc* msgs, unsigned count) {
    unsigned needed = 0;
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(msgs[i].count);
        // The encoder writes the id as 16 bits, so a larger one could not be sent.
        ASSERT(msgs[i].cmds[0] <= 0xFFFF);
        // Tables are indexed by message id, so the size needed is the highest id plus one: ids 3
        // and 7 need 8 rows.
        if (msgs[i].cmds[0] + 1 > needed) needed = msgs[i].cmds[0] + 1;
    }
    const unsigned old = table->Count();
    if (needed <= old) return;
    table->SetCount(needed);
    // A zeroed row has count 0, which is how the lookups and the duplicate check recognise an
    // empty row.
    MemZero(table->Ptr() + old, (needed - old) * (unsigned)sizeof(Desc));
}

void RegisterSend(MsgChannel* channel, const MsgSendDesc* msgs, unsigned count) {
    GrowFor(&channel->m_sendMsgs, msgs, count);
    // The limit applies to one field, not to the message. With bit 0x80 in the id it is 4096 in
    // both directions; without it, an owned channel gets 4096 for sending and 512 for receiving,
    // and a channel without owner the reverse.
    const unsigned limit = (channel->owner || (channel->channelId & 0x80)) ? 4096 : 512;
    for (unsigned i = 0; i < count; ++i) {
        MsgSendDesc* dst = &channel->m_sendMsgs[msgs[i].cmds[0]];
        // Also catches an id that appears twice within the same table, since the rows are filled
        // one by one.
        ASSERT(!dst->count);
        *dst = msgs[i];
        // Called for its checks of the description and for the total; send messages do not count
        // towards maxDecodedBytes.
        const unsigned bytes = MsgChannelCalcMaxBytes(msgs[i].cmds, msgs[i].count, limit);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }
}

void RegisterRecv(MsgChannel* channel, const MsgRecvDesc* msgs, unsigned count) {
    GrowFor(&channel->m_recvMsgs, msgs, count);
    const unsigned limit = (channel->owner && !(channel->channelId & 0x80)) ? 512 : 4096;
    for (unsigned i = 0; i < count; ++i) {
        const MsgRecvDesc* src = &msgs[i];
        ASSERT(src->dispatch);
        MsgRecvDesc* dst = &channel->m_recvMsgs[src->cmds[0]];
        ASSERT(!dst->count);
        *dst = *src;
        const unsigned bytes = MsgChannelCalcMaxBytes(src->cmds, src->count, limit);
        // Keeps the largest receive message of the channel, the figure that MsgChannelAcquire
        // hands out. Unregistering rows does not lower it again.
        if (bytes > channel->maxDecodedBytes) channel->maxDecodedBytes = bytes;
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }
}

} // namespace

void MsgChannelRegister(uint32_t channelId, const void* owner, const MsgSendDesc* sendMsgs,
                        unsigned sendCount, const MsgRecvDesc* recvMsgs, unsigned recvCount) {
    std::lock_guard<std::recursive_mutex> guard(Registry().lock);
    MsgChannel* channel = MsgChannelCreate(channelId, owner);
    if (sendCount) RegisterSend(channel, sendMsgs, sendCount);
    if (recvCount) RegisterRecv(channel, recvMsgs, recvCount);
}

void MsgChannelUnregister(uint32_t channelId, const void* owner) {
    std::lock_guard<std::recursive_mutex> guard(Registry().lock);
    MsgChannel* channel = Find(channelId, owner);
    if (!channel) return;
    // Unlinking comes first, so Find no longer returns the channel while remaining holders keep
    // using it. Registering the same id and owner after that builds a new channel.
    Registry().channels.Unlink(channel);
    MsgChannelRelease(channel);
}

void MsgChannelUnregisterMsgs(uint32_t channelId, const void* owner, const MsgSendDesc* sendMsgs,
                              unsigned sendCount, const MsgRecvDesc* recvMsgs, unsigned recvCount) {
    std::lock_guard<std::recursive_mutex> guard(Registry().lock);
    MsgChannel* channel = Find(channelId, owner);
    if (!channel) return;
    ASSERT(channel->refCount.load() == 1);
    // Why: only a row that still holds this caller's description is emptied, so a row another module
    // registered under the same id is never taken away.
    for (unsigned i = 0; i < sendCount; ++i) {
        const unsigned id = sendMsgs[i].cmds[0];
        // Ownership of a row is judged by the address of its command array, not by its content, so
        // the caller must pass the same arrays it registered.
        if (id < channel->m_sendMsgs.Count() && channel->m_sendMsgs[id].cmds == sendMsgs[i].cmds)
            channel->m_sendMsgs[id] = MsgSendDesc{};
    }
    for (unsigned i = 0; i < recvCount; ++i) {
        const unsigned id = recvMsgs[i].cmds[0];
        if (id < channel->m_recvMsgs.Count() && channel->m_recvMsgs[id].cmds == recvMsgs[i].cmds)
            channel->m_recvMsgs[id] = MsgRecvDesc{};
    }
    // One row left in either table keeps the channel registered.
    for (unsigned id = 0; id < channel->m_sendMsgs.Count(); ++id)
        if (channel->m_sendMsgs[id].count) return;
    for (unsigned id = 0; id < channel->m_recvMsgs.Count(); ++id)
        if (channel->m_recvMsgs[id].count) return;
    Registry().channels.Unlink(channel);
    MsgChannelRelease(channel);
}

MsgChannel* MsgChannelAcquire(uint32_t channelId, const void* owner, unsigned* maxDecodedBytes) {
    std::lock_guard<std::recursive_mutex> guard(Registry().lock);
    MsgChannel* channel = Find(channelId, owner);
    *maxDecodedBytes = channel ? channel->maxDecodedBytes : 0;
    // The lookup and the increment happen under one lock, so the channel cannot be unregistered
    // and freed between them.
    if (channel) channel->refCount.fetch_add(1);
    return channel;
}

void MsgChannelRelease(MsgChannel* channel) {
    std::lock_guard<std::recursive_mutex> guard(Registry().lock);
    // fetch_sub returns the count before the decrement: 1 means this was the last reference, 0
    // means one release too many. The lock is held because destroying the channel may change the
    // registry's list.
    const uint32_t prevCount = channel->refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1) Destroy(channel);
}

const MsgSendDesc* MsgChannelGetSendMsg(MsgChannel* channel, unsigned messageId) {
    ASSERT(messageId < channel->m_sendMsgs.Count());
    const MsgSendDesc* sendMsg = &channel->m_sendMsgs[messageId];
    ASSERT(sendMsg->count);
    return sendMsg;
}

const MsgRecvDesc* MsgChannelGetRecvMsg(MsgChannel* channel, unsigned messageId) {
    // The decoder passes ids read from the wire, so an id beyond the table or an empty row yields
    // null for it to report, where the send lookup asserts.
    if (messageId >= channel->m_recvMsgs.Count()) return nullptr;
    const MsgRecvDesc* recvMsg = &channel->m_recvMsgs[messageId];
    return recvMsg->count ? recvMsg : nullptr;
}

unsigned MsgChannelCalcMaxBytes(const uint32_t* cmds, unsigned count, unsigned maxFieldBytes) {
    ASSERT(count);
    ASSERT(cmds);
    // Starts with the message id, which takes 4 bytes decoded. cmds[0] holds that id and is not a
    // field, so the loop begins at 1.
    unsigned total = 4;
    unsigned structCmdStartBytes = 0;
    unsigned structMaxCount = 0;
    // Nonzero while a VAR_COUNT waits for its blob. The check after the switch then fails on any
    // other field in between, and the two variable cases use continue to get past it.
    unsigned lastFieldMaxVarBytes = 0;
    for (unsigned i = 1; i < count; ++i) {
        const unsigned n = MSG_FIELD_COUNT_GET(cmds[i]);
        switch (MsgField(cmds[i])) {
        case MSG_FIELD_TYPE_DWORD:
        case MSG_FIELD_TYPE_DWORD1:
            total += 4;
            break;
        case MSG_FIELD_TYPE_DWORD2:
            total += 8;
            break;
        case MSG_FIELD_TYPE_DWORD3:
            total += 12;
            break;
        case MSG_FIELD_TYPE_INT:
        case MSG_FIELD_TYPE_INT_B: {
            const unsigned cmdBytes = n;
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            ASSERT(cmdBytes <= sizeof(uint32_t));
            // An INT takes a full word once decoded, however few bytes it has on the wire.
            total += 4;
            break;
        }
        case MSG_FIELD_TYPE_BLOB:
        case MSG_FIELD_TYPE_BLOB_B: {
            const unsigned cmdBytes = n;
            ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
            total += cmdBytes;
            break;
        }
        case MSG_FIELD_TYPE_VAR_COUNT: {
            ASSERT(!lastFieldMaxVarBytes);
            // Computed in 64 bits because a 24-bit count shifted by up to 15 can exceed 32 bits
            // and would otherwise wrap below the limit.
            const uint64_t currFieldMaxVarBytes = (uint64_t)n << MSG_FIELD_INDEX_GET(cmds[i]);
            ASSERT(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes));
            total += 4;
            lastFieldMaxVarBytes = (unsigned)currFieldMaxVarBytes;
            continue;
        }
        case MSG_FIELD_TYPE_VAR_BLOB:
        case MSG_FIELD_TYPE_VAR_BLOB_B:
            ASSERT(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes));
            total += lastFieldMaxVarBytes;
            lastFieldMaxVarBytes = 0;
            continue;
        case MSG_FIELD_TYPE_WSTRING: {
            const unsigned strChars = n;
            ASSERT(strChars && (strChars <= maxFieldBytes / sizeof(wchar)));
            // The character count must be even, so that the string fills whole 4-byte words and
            // the fields behind it stay aligned.
            ASSERT(!(strChars & (sizeof(uint32_t) / sizeof(wchar) - 1)));
            ASSERT(1u << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar));
            total += 2 * strChars;
            break;
        }
        case MSG_FIELD_TYPE_STRUCT:
            // One struct per message: every later command belongs to its item, so a second one
            // would be nested.
            ASSERT(!structCmdStartBytes);
            structMaxCount = n;
            ASSERT(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT));
            total += 4;
            structCmdStartBytes = total;
            break;
        default:
            ASSERT_NO_CASE(cmds[i]);
        }
        ASSERT(!lastFieldMaxVarBytes);
    }
    if (structCmdStartBytes) {
        const unsigned structItemBytes = total - structCmdStartBytes;
        ASSERT(structItemBytes);
        // Everything after the struct's count is one item. For a DWORD, then a STRUCT of at most
        // 10 with a DWORD2 item, total is 12 before the item, 20 after it and 100 here, an upper
        // bound with room for one more item.
        total += structItemBytes * structMaxCount;
    }
    ASSERT(!lastFieldMaxVarBytes);
    return total;
}
