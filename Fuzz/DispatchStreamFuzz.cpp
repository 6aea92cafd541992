// DispatchStreamFuzz.cpp: the decoder over a table of every field type, the input once in one read and once
// cut where the fuzzer says: both reads give the same messages and the same end (success or error code).
#include "Net/Msg/MsgLocal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t F(uint32_t type, uint32_t shift, uint32_t count) {
    return MsgFieldMake(type, shift, count);
}
constexpr uint32_t CHANNEL = 200;

const uint32_t s_every[] = {1,           F(0, 0, 0),  F(1, 0, 0), F(2, 0, 0),  F(3, 0, 0),  F(4, 0, 1),
                            F(4, 0, 2),  F(8, 0, 4),  F(5, 0, 3), F(9, 0, 2),  F(11, 2, 4), F(6, 0, 0),
                            F(11, 0, 5), F(10, 0, 0), F(7, 1, 8), F(12, 0, 3), F(4, 0, 2),  F(7, 1, 4)};
const uint32_t s_list[] = {2, F(4, 0, 2), F(4, 0, 1), F(12, 0, 64), F(4, 0, 4)};
const uint32_t s_idOnly[] = {3};
const uint32_t s_refused[] = {4, F(0, 0, 0)};

std::vector<std::string>* s_got;

template <const uint32_t* CMDS, unsigned COUNT> int Keep(const void* msg, void*) {
    s_got->push_back(std::string((const char*)msg, MsgChannelCalcMaxBytes(CMDS, COUNT, 4096)));
    return 1;
}
// Refuses a value of 0, as a handler checking its message would.
int Check(const void* msg, void*) {
    uint32_t value;
    memcpy(&value, (const uint8_t*)msg + 4, 4);
    s_got->push_back("refused " + std::to_string(value));
    return value != 0;
}

const MsgRecvDesc s_recv[] = {{s_every, 18, Keep<s_every, 18>},
                              {s_list, 5, Keep<s_list, 5>},
                              {s_idOnly, 1, Keep<s_idOnly, 1>},
                              {s_refused, 2, Check}};

// Runs the stream through a fresh connection in the reads given; the messages and the end.
std::string Run(const uint8_t* data, size_t size, const std::vector<size_t>& cuts,
                std::vector<std::string>* got) {
    MsgConn* conn = MsgConnAlloc(nullptr, CHANNEL, nullptr);
    s_got = got;
    size_t at = 0;
    int ok = 1;
    for (size_t i = 0; i <= cuts.size() && ok; ++i) {
        const size_t end = i < cuts.size() ? cuts[i] : size;
        conn->reader.input = data + at;
        conn->reader.inputEnd = data + end;
        ok = DispatchStream(conn, nullptr);
        at = end;
    }
    const std::string result = std::to_string(ok) + "/" + std::to_string(MsgConnGetError(conn));
    MsgConnDestroy(conn, false, 0);
    return result;
}

} // namespace

int DispatchStreamFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = [] {
        MsgChannelRegister(CHANNEL, nullptr, nullptr, 0, s_recv, 4);
        return true;
    }();
    (void)s_registered;
    if (!size || size > 8192) return 0;
    // The first byte says how many of the next bytes are read lengths.
    const unsigned cutCount = data[0] % 16;
    if (size < 1 + cutCount) return 0;
    const uint8_t* stream = data + 1 + cutCount;
    const size_t streamSize = size - 1 - cutCount;
    std::vector<size_t> cuts;
    size_t at = 0;
    for (unsigned i = 0; i < cutCount; ++i) {
        at += data[1 + i];
        if (at > streamSize) break;
        cuts.push_back(at);
    }

    std::vector<std::string> whole, pieces;
    const std::string wholeEnd = Run(stream, streamSize, {}, &whole);
    const std::string piecesEnd = Run(stream, streamSize, cuts, &pieces);
    if (wholeEnd != piecesEnd || whole != pieces) abort();
    return 0;
}
