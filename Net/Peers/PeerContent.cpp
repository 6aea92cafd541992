// PeerContent.cpp: content for a local run of the client: a dependency table naming some base ids with a
// file of plain bytes each and, as what the first of them depends on, further files given whole (the
// interface's start-up content); and the settings file whose host entries lead the client's file-server names
// to a peer, with the key material and the portal the other peers use.
#include "Net/Peers/PeerFile.h"

#include "Net/Peers/Peers.h"

#include "Base/Rtl/Assert.h"
#include "Base/Services/DnsName.h"
#include "Tools/Pack/PackComposite.h"

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

void PeerFileAddContent(PeerFile* peer, uint32_t depFileId, const uint32_t* baseIds, unsigned count,
                        unsigned bytesEach, const PeerContentFile* extra, unsigned extraCount,
                        const PeerContentFile* alone, unsigned aloneCount) {
    ASSERT(!extraCount || (count && extra));
    std::vector<uint8_t> table(4, 0); // header 0
    auto put = [&table](uint32_t word) {
        for (unsigned i = 0; i < 4; ++i) table.push_back((uint8_t)(word >> (8 * i)));
    };
    std::set<uint32_t> served(baseIds, baseIds + count);
    std::vector<uint8_t> content(bytesEach);
    for (unsigned n = 0; n < count; ++n) {
        const uint32_t fileId = PeerContentFileId(baseIds[n]);
        put(fileId);
        put(baseIds[n]);
        // Why: the start-up manifest of the placeholder tables names none of the extra files; as what its
        // first file depends on they come with the start-up update all the same.
        for (unsigned e = 0; n == 0 && e < extraCount; ++e) put(extra[e].baseId);
        put(0); // end of the dependencies
        // Why: the client reads the composite data file before the login; plain bytes would be a corrupt one.
        if (baseIds[n] == PACK_CPS_DATA_FILE_ID) {
            const std::vector<uint8_t> composites = PackCpsFixtureDataFile();
            PeerFileAdd(peer, fileId, composites.data(), (unsigned)composites.size());
            continue;
        }
        // Plain bytes that no expansion claims, different per file.
        for (unsigned i = 0; i < bytesEach; ++i) content[i] = (uint8_t)('a' + (i * 7 + fileId) % 26);
        PeerFileAdd(peer, fileId, content.data(), bytesEach);
    }
    const auto addAlone = [&](const PeerContentFile& file) {
        // Why: a base id with two entries makes the client refuse the whole table.
        const bool baseIdIsNew = served.insert(file.baseId).second;
        ASSERT(baseIdIsNew);
        const uint32_t fileId = PeerContentFileId(file.baseId);
        put(fileId);
        put(file.baseId);
        for (unsigned d = 0; d < file.dependsOnCount; ++d) put(file.dependsOn[d]);
        put(0);
        PeerFileAdd(peer, fileId, file.data, file.bytes);
    };
    for (unsigned e = 0; e < extraCount; ++e) addAlone(extra[e]);
    for (unsigned a = 0; a < aloneCount; ++a) addAlone(alone[a]);
    PeerFileAdd(peer, depFileId, table.data(), (unsigned)table.size());
}

namespace {

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::string Hex(const uint8_t* bytes, unsigned count) {
    static const char s_digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        text += s_digits[bytes[i] >> 4];
        text += s_digits[bytes[i] & 15];
    }
    return text;
}

std::string MixText(const uint32_t* words) {
    std::string text;
    for (unsigned n = 0; n < MSG_RC4_MIX_WORDS; ++n) {
        const uint8_t bytes[4] = {(uint8_t)(words[n] >> 24), (uint8_t)(words[n] >> 16),
                                  (uint8_t)(words[n] >> 8), (uint8_t)words[n]};
        if (n) text += ",";
        text += Hex(bytes, 4);
    }
    return text;
}

// The names the client's pool puts in its server group 0 (File1, File4 to File6).
bool PeerContentInGroupZero(unsigned name) {
    return name == 1 || (name >= 4 && name <= 6);
}

bool WriteIni(const char* path, const PeerRunSettings* settings, unsigned secondPort) {
    std::u16string text = u"[Network]\r\nDnsBase0 = " + Wide(settings->domain) + u"\r\n";
    if (settings->material) {
        text += u"ServerKey = " + Wide(Hex(settings->material->blob, MSG_KEY_BLOB_BYTES)) + u"\r\n";
        text += u"ServerKeyMix = " + Wide(MixText(settings->material->mix)) + u"\r\n";
    }
    if (settings->portalPort) {
        text +=
            u"WebGate = 127.0.0.1\r\nWebGatePort = " + Wide(std::to_string(settings->portalPort)) + u"\r\n";
    }
    text += u"[Hosts]\r\n";
    for (unsigned n = 1; n <= 12; ++n) {
        const unsigned port = secondPort && !PeerContentInGroupZero(n) ? secondPort : settings->port;
        wchar name[DNS_BASE_CHARS];
        DnsNameBuild(0, u"File", n, 1, DNS_BASE_CHARS, name, 0);
        text += name;
        text += u" = " + Wide("127.0.0.1:" + std::to_string(port)) + u"\r\n";
    }
    // The settings file as the client reads it: UTF-16 with a byte-order mark.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put((char)0xFF).put((char)0xFE);
    for (char16_t c : text) out.put((char)(c & 0xFF)).put((char)(c >> 8));
    return (bool)out;
}

} // namespace

bool PeerWriteHostsIni(const char* path, const char* domain, unsigned port, unsigned secondPort) {
    const PeerRunSettings settings = {domain, port, nullptr, 0};
    return WriteIni(path, &settings, secondPort);
}

bool PeerWriteRunIni(const char* path, const PeerRunSettings* settings) {
    return WriteIni(path, settings, 0);
}
