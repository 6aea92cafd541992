// PeerContent.cpp: content for a local run of the client: a dependency table naming some base ids with a
// file of plain bytes each, and the settings file whose host entries lead the client's file-server names
// to a peer.
#include "Net/Peers/PeerFile.h"

#include "Base/Services/DnsName.h"

#include <fstream>
#include <string>

void PeerFileAddContent(PeerFile* peer, uint32_t depFileId, const uint32_t* baseIds, unsigned count,
                        unsigned bytesEach) {
    std::vector<uint8_t> table(4, 0); // header 0
    auto put = [&table](uint32_t word) {
        for (unsigned i = 0; i < 4; ++i) table.push_back((uint8_t)(word >> (8 * i)));
    };
    std::vector<uint8_t> content(bytesEach);
    for (unsigned n = 0; n < count; ++n) {
        const uint32_t fileId = PeerContentFileId(baseIds[n]);
        put(fileId);
        put(baseIds[n]);
        put(0); // no dependencies
        // Plain bytes that no expansion claims, different per file.
        for (unsigned i = 0; i < bytesEach; ++i) content[i] = (uint8_t)('a' + (i * 7 + fileId) % 26);
        PeerFileAdd(peer, fileId, content.data(), bytesEach);
    }
    PeerFileAdd(peer, depFileId, table.data(), (unsigned)table.size());
}

bool PeerWriteHostsIni(const char* path, const char* domain, unsigned port) {
    const std::string base(domain);
    std::u16string text = u"[Network]\r\nDnsBase0 = " + std::u16string(base.begin(), base.end()) + u"\r\n[Hosts]\r\n";
    const std::string address = "127.0.0.1:" + std::to_string(port);
    for (unsigned n = 1; n <= 12; ++n) {
        wchar name[DNS_BASE_CHARS];
        DnsNameBuild(0, u"File", n, 1, DNS_BASE_CHARS, name, 0);
        text += name;
        text += u" = ";
        text += std::u16string(address.begin(), address.end());
        text += u"\r\n";
    }
    // The settings file as the client reads it: UTF-16 with a byte-order mark.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put((char)0xFF).put((char)0xFE);
    for (char16_t c : text) out.put((char)(c & 0xFF)).put((char)(c >> 8));
    return (bool)out;
}
