// ReconnectRecordFuzz.cpp: any bytes as the reconnect record, archive file 11, read at a minute the input
// chooses: refused records leave zeros; a taken record is 73 bytes of version 1 of this build, at most 10
// minutes old, and packs back to the same bytes.
#include "Vq/Mission/Cli/MissionCliTravel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int ReconnectRecordFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 256) return 0;
    uint32_t build, now;
    memcpy(&build, data, 4);
    memcpy(&now, data + 4, 4);
    const uint8_t* record = data + 8;
    const unsigned bytes = (unsigned)size - 8;
    MissionReconnectRecord rec;
    memset(&rec, 0x5A, sizeof(rec));
    if (!MissionCliReconnectParse(record, bytes, build, now, &rec)) {
        static const MissionReconnectRecord s_zero = {};
        if (memcmp(&rec, &s_zero, sizeof(rec))) abort();
        return 0;
    }
    if (bytes != MISSION_RECONNECT_BYTES || record[0] != MISSION_RECONNECT_VERSION || rec.build != build ||
        rec.minutes > now || now - rec.minutes > MISSION_RECONNECT_MINUTES)
        abort();
    uint8_t packed[MISSION_RECONNECT_BYTES];
    MissionCliReconnectPack(rec, packed);
    if (memcmp(packed, record, MISSION_RECONNECT_BYTES)) abort();
    return 0;
}
