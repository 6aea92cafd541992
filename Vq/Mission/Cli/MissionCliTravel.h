// MissionCliTravel.h: map travel and the game-server connection: the three travel requests to the account
// server, the connect to the game server it names, redirects (401, 421), the ready message (137/145), the
// results of the login client's records 29-31, the reconnect record (archive file 11), and the reset of the
// game modules when the connection ends. The game thread.
#pragma once

#include "Vq/Mission/Cli/MissionCli.h"

#include <cstdint>

// ---- The reconnect record (archive file 11)

constexpr uint32_t MISSION_RECONNECT_FILE = 11;
constexpr unsigned MISSION_RECONNECT_BYTES = 73;
constexpr uint8_t MISSION_RECONNECT_VERSION = 1;
constexpr uint32_t MISSION_RECONNECT_MINUTES = 10; // honoured this long after it was written

// The record's fields (packed little-endian on disk: version 1 byte, then the words and blocks in order,
// the CRC-32 of bytes 0..68 last).
struct MissionReconnectRecord {
    uint32_t build;
    uint32_t value;
    uint32_t mission;
    uint32_t mapFlag;
    uint8_t address[MISSION_SERVER_ADDRESS_BYTES];
    uint32_t connectValue;
    uint32_t extraValue;
    uint8_t characterId[MISSION_CHARACTER_ID_BYTES];
    uint32_t minutes; // since 2001-01-01 UTC
};

// Packs rec with version 1 and its CRC into out.
void MissionCliReconnectPack(const MissionReconnectRecord& rec, uint8_t out[MISSION_RECONNECT_BYTES]);
// Unpacks bytes of data into *rec: true when it is exactly 73 bytes of version 1, of build build, with a
// matching CRC, and written at most 10 minutes before nowMinutes (not after it); else false with *rec zeroed.
// Pure; any thread.
bool MissionCliReconnectParse(const void* data, unsigned bytes, uint32_t build, uint32_t nowMinutes,
                              MissionReconnectRecord* rec);
// Reads archive file 11 under the rules above (this executable's build, the context's clock).
bool MissionCliReconnectLoad(MissionReconnectRecord* rec);
