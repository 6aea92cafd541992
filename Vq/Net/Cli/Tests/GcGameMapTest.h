// GcGameMapTest.h: tests of the game connection on the fixture map: logged in, the agent tables on the game
// channel, the fixture map loaded with the agent world set to it, connected to the game peer, and the
// peer's agent scripts played in step with the client's frames.
#pragma once

#include "Vq/Net/Cli/Tests/GcTestSupport.h"

#include "Net/Peers/PeerGame.h"

#include <functional>
#include <vector>

class GcGameMapTest : public GcTest {
protected:
    // The agents, the map and the models go on the game thread (or the agent rows of a client that never
    // started are dropped), then the client and the peers.
    void TearDown() override;

    // Logs in, loads the fixture map (packed as mapId) with the agent world set to it, runs onMapLoaded on
    // the game thread (no Error line may come from either), then connects to the game peer.
    void EnterGame(uint32_t mapId, const std::function<void()>& onMapLoaded);
    // World 0's clock (the server's).
    uint32_t ServerClock();
    // Whether every agent the peer's scripts create exists.
    bool AllCreated();
    // Plays the steps due by script time scriptMs (the peer's clock startMs + scriptMs); once a time message
    // was among them, waits until the client's engine took it (world 0's clock at that step's server time)
    // with every agent created, so that every run gives each frame the same steps. *ticked: whether one was.
    void PlayDue(const std::vector<PeerGameStep>& script, size_t* next, uint32_t startMs, uint32_t scriptMs,
                 bool* ticked = nullptr);

    MathRect m_rect = {};
};
