// PeerPortal.h: the web portal as a test peer on 127.0.0.1: plain HTTP, or HTTPS with a certificate from a
// test authority made when it starts. It serves the portal's five paths under "/Spawned/WebGate" from the
// account peer's accounts, so the token it hands out is the one the account peer expects.
// Test support only: never linked into the client.
#pragma once

#include "Net/Peers/PeerAuth.h"

#include <string>
#include <vector>

// How the peer answers, beyond the ordinary replies.
enum EPeerPortalSwitch : unsigned {
    PEER_PORTAL_NORMAL = 0,
    PEER_PORTAL_NOT_FOUND = 1,    // every request: 404
    PEER_PORTAL_SERVER_ERROR = 2, // every request: 503
    PEER_PORTAL_ERROR_ELEMENT = 3, // every request: 403 with <Error code="42" server="7" module="0x10" line="-1"/>
    PEER_PORTAL_CLIENT_ERROR = 4, // every request: 400 with a body that is not an Error element
    PEER_PORTAL_WRONG_ROOT = 5,   // replies under a root "Answer"
    PEER_PORTAL_TOTP = 6,         // a login needs a second step of type "Totp"
    PEER_PORTAL_HOLD_TOKEN = 7,   // token requests wait until PeerPortalRelease
    PEER_PORTAL_EMPTY = 8,        // every request: 200 with an empty body
};

struct PeerPortalOptions {
    bool secure;
    EPeerPortalSwitch mode;
    std::vector<std::u16string> aliases; // game accounts of a logged-in user
    // The game platform's login: the ticket (hexadecimal text) a login of another provider must carry
    // (empty: every such login is refused with code 13), and whether the platform account has its game
    // account (the first account) already. Without one, a login that may not create answers code 11, a
    // creation without a display name (the login name is the platform's account id) code 3061, and a
    // creation with one makes the first account the platform account's.
    std::string platformTicket;
    std::string platformAccountId;
    bool platformLinked = false;
};

// One request as it came: "GET path" or "POST path", its Authorization header, its body.
struct PeerPortalRequest {
    std::string line;
    std::string head; // the request line and every header line
    std::string authorization;
    std::string body;
};

struct PeerPortal;
// accounts stays owned by the caller and outlives the peer.
PeerPortal* PeerPortalCreate(const std::vector<PeerAuthAccount>* accounts, const PeerPortalOptions* options);
void PeerPortalDestroy(PeerPortal* peer);
unsigned PeerPortalPort(PeerPortal* peer);
// The test authority's certificate (PEM file) that a client must trust; empty for plain HTTP.
std::string PeerPortalCaFile(PeerPortal* peer);
void PeerPortalSetMode(PeerPortal* peer, EPeerPortalSwitch mode);
// Lets held token requests answer.
void PeerPortalRelease(PeerPortal* peer);
// Waits until at least count requests arrived; false after ms.
bool PeerPortalWaitRequests(PeerPortal* peer, unsigned count, unsigned ms);
std::vector<PeerPortalRequest> PeerPortalRequests(PeerPortal* peer);
