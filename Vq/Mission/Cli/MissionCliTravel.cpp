// MissionCliTravel.cpp: map travel and the game-server connection: the travel requests, the connect, the
// redirects, the ready message, the login client's records 29-31, the reconnect record and the reset of the
// game modules on leaving a game server.
#include "Vq/Mission/Cli/MissionCliTravel.h"

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Time.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"

#include <cstring>

namespace {

// Field offsets of the packed record.
constexpr unsigned RECONNECT_OFS_BUILD = 1;
constexpr unsigned RECONNECT_OFS_VALUE = 5;
constexpr unsigned RECONNECT_OFS_MISSION = 9;
constexpr unsigned RECONNECT_OFS_MAP_FLAG = 13;
constexpr unsigned RECONNECT_OFS_ADDRESS = 17;
constexpr unsigned RECONNECT_OFS_CONNECT = 41;
constexpr unsigned RECONNECT_OFS_EXTRA = 45;
constexpr unsigned RECONNECT_OFS_CHARACTER = 49;
constexpr unsigned RECONNECT_OFS_MINUTES = 65;
constexpr unsigned RECONNECT_OFS_CRC = 69;
static_assert(RECONNECT_OFS_CRC + 4 == MISSION_RECONNECT_BYTES, "the reconnect record is 73 bytes");

void TravelPut32(uint8_t* at, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}
uint32_t TravelGet32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

// ---- The reconnect record

void MissionCliReconnectPack(const MissionReconnectRecord& rec, uint8_t out[MISSION_RECONNECT_BYTES]) {
    out[0] = MISSION_RECONNECT_VERSION;
    TravelPut32(out + RECONNECT_OFS_BUILD, rec.build);
    TravelPut32(out + RECONNECT_OFS_VALUE, rec.value);
    TravelPut32(out + RECONNECT_OFS_MISSION, rec.mission);
    TravelPut32(out + RECONNECT_OFS_MAP_FLAG, rec.mapFlag);
    memcpy(out + RECONNECT_OFS_ADDRESS, rec.address, MISSION_SERVER_ADDRESS_BYTES);
    TravelPut32(out + RECONNECT_OFS_CONNECT, rec.connectValue);
    TravelPut32(out + RECONNECT_OFS_EXTRA, rec.extraValue);
    memcpy(out + RECONNECT_OFS_CHARACTER, rec.characterId, MISSION_CHARACTER_ID_BYTES);
    TravelPut32(out + RECONNECT_OFS_MINUTES, rec.minutes);
    TravelPut32(out + RECONNECT_OFS_CRC, CrcCompute(0, out, RECONNECT_OFS_CRC));
}

bool MissionCliReconnectParse(const void* data, unsigned bytes, uint32_t build, uint32_t nowMinutes,
                              MissionReconnectRecord* rec) {
    memset(rec, 0, sizeof(*rec));
    if (!data || bytes != MISSION_RECONNECT_BYTES) return false;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (in[0] != MISSION_RECONNECT_VERSION) return false;
    if (TravelGet32(in + RECONNECT_OFS_BUILD) != build) return false;
    if (TravelGet32(in + RECONNECT_OFS_CRC) != CrcCompute(0, in, RECONNECT_OFS_CRC)) return false;
    const uint32_t minutes = TravelGet32(in + RECONNECT_OFS_MINUTES);
    // Why: compared by difference from the stored time, so a record "from the future" is refused too.
    if (nowMinutes < minutes || nowMinutes - minutes > MISSION_RECONNECT_MINUTES) return false;
    rec->build = build;
    rec->value = TravelGet32(in + RECONNECT_OFS_VALUE);
    rec->mission = TravelGet32(in + RECONNECT_OFS_MISSION);
    rec->mapFlag = TravelGet32(in + RECONNECT_OFS_MAP_FLAG);
    memcpy(rec->address, in + RECONNECT_OFS_ADDRESS, MISSION_SERVER_ADDRESS_BYTES);
    rec->connectValue = TravelGet32(in + RECONNECT_OFS_CONNECT);
    rec->extraValue = TravelGet32(in + RECONNECT_OFS_EXTRA);
    memcpy(rec->characterId, in + RECONNECT_OFS_CHARACTER, MISSION_CHARACTER_ID_BYTES);
    rec->minutes = minutes;
    return true;
}

bool MissionCliReconnectLoad(MissionReconnectRecord* rec) {
    memset(rec, 0, sizeof(*rec));
    HFile file = FileOpenId(nullptr, MISSION_RECONNECT_FILE, 0, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    const bool ok = MissionCliReconnectParse(data, bytes, ExeGetBuildNumber(), TimeGetMinutes(), rec);
    FileUnlock(file, data);
    HandleClose(file);
    return ok;
}

void MissionCliGetReconnectAddress(uint8_t address[MISSION_SERVER_ADDRESS_BYTES]) {
    MissionReconnectRecord rec;
    MissionCliReconnectLoad(&rec);
    memcpy(address, rec.address, MISSION_SERVER_ADDRESS_BYTES);
}

void MissionCliGetServerAddress(uint8_t address[MISSION_SERVER_ADDRESS_BYTES]) {
    const MissionContext* context = MissionCliGetContext();
    if (context)
        memcpy(address, context->travel.address, MISSION_SERVER_ADDRESS_BYTES);
    else
        memset(address, 0, MISSION_SERVER_ADDRESS_BYTES);
}
