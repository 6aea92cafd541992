// VqPeers.cpp: the program that runs the test servers on 127.0.0.1 for a local run of the client: one
// listener routing by service byte, with the file, account and game servers attached, and a Vq.ini whose
// host entries point the client's file-server names at it. Ends on an interrupt or a termination request.
#include "Base/Services/DnsName.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerGame.h"
#include "Platform/Signal/PlatSignal.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace {

constexpr const char* PEERS_DOMAIN = "peers.invalid";

std::mutex s_quitLock;
std::condition_variable s_quitChanged;
bool s_quit = false;

void OnQuitSignal() {
    std::lock_guard<std::mutex> guard(s_quitLock);
    s_quit = true;
    s_quitChanged.notify_all();
}

void WaitForQuit() {
    std::unique_lock<std::mutex> guard(s_quitLock);
    s_quitChanged.wait(guard, [] { return s_quit; });
}

// The settings file as the client reads it: UTF-16 with a byte-order mark.
bool WriteIni(const char* path, unsigned port) {
    std::u16string text = u"[Network]\r\nDnsBase0 = peers.invalid\r\n[Hosts]\r\n";
    const std::string address = "127.0.0.1:" + std::to_string(port);
    for (unsigned n = 1; n <= 12; ++n) {
        wchar name[DNS_BASE_CHARS];
        DnsNameBuild(0, u"File", n, 1, DNS_BASE_CHARS, name, 0);
        text += name;
        text += u" = ";
        text += std::u16string(address.begin(), address.end());
        text += u"\r\n";
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put((char)0xFF).put((char)0xFE);
    for (char16_t c : text) out.put((char)(c & 0xFF)).put((char)(c >> 8));
    return (bool)out;
}

// The account both servers know: one character, whose id the game server's hello check accepts.
PeerAuthAccount DemoAccount() {
    PeerAuthAccount account = {};
    memset(account.userId, 0x11, 16);
    memset(account.token, 0x22, 16);
    account.loginName = u"player@peers.invalid";
    account.territory = 2;
    account.accountType = 1;
    memset(account.sessionKey, 0x33, 16);
    PeerAuthCharacter character = {u"Wanderer", {}, 0, {}};
    memset(character.id, 0xA1, 16);
    account.characters = {character};
    account.gameServer.family = NET_ADDR_FAMILY_INET;
    account.gameServer.addr = 0x0100007F; // 127.0.0.1 in network order
    return account;
}

} // namespace

int main(int argc, char** argv) {
    const char* ini = argc == 3 && !strcmp(argv[1], "--ini") ? argv[2] : nullptr;
    if (argc != 1 && !ini) {
        fprintf(stderr, "usage: VqPeers [--ini PATH]\n");
        return 2;
    }
    // Why: first, so that every thread started from here on leaves the requests to end to the watch.
    PlatSignalWatchQuit(OnQuitSignal);

    DnsNameSetBase(0, PEERS_DOMAIN);
    PeerFileOptions options = {};
    options.compress = true;
    PeerFile* file = PeerFileCreate(&options);
    PeerRouter* router = PeerRouterCreate();
    PeerFileAttach(file, router);
    PeerKeyMaterial material;
    PeerKeyMaterialMake(&material);
    const PeerAuthAccount account = DemoAccount();
    const PeerAuthOptions authOptions = {7, 99, PEER_AUTH_NORMAL, 0, false, 0, 0, {}};
    PeerAuth* auth = PeerAuthCreate(&material, &account, &authOptions);
    const PeerEntry authEntry = PeerAuthEntry(auth);
    PeerRouterSetEntry(router, PEER_SERVICE_ACCOUNT, &authEntry);
    const PeerGameOptions gameOptions = {};
    PeerGame* game = PeerGameCreate(&material, &account, &gameOptions);
    const PeerEntry gameEntry = PeerGameEntry(game);
    PeerRouterSetEntry(router, PEER_SERVICE_GAME, &gameEntry);
    const unsigned port = PeerRouterPort(router);
    if (ini && !WriteIni(ini, port)) {
        fprintf(stderr, "VqPeers: %s could not be written\n", ini);
        PeerRouterDestroy(router);
        PeerGameDestroy(game);
        PeerAuthDestroy(auth);
        PeerFileDestroy(file);
        return 1;
    }
    printf("VqPeers: file, account and game services on 127.0.0.1:%u\n", port);
    fflush(stdout);

    WaitForQuit();
    PeerRouterDestroy(router);
    PeerGameDestroy(game);
    PeerAuthDestroy(auth);
    PeerFileDestroy(file);
    return 0;
}
