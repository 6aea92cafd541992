// UiAccountScreensStandIn.cpp: the store's in-game flag, until the store keeps it.
#include "Vq/Ui/Account/UiAccountScreens.h"

namespace {

uint32_t s_storeInGame;

} // namespace

void StoreSetInGame(uint32_t inGame) {
    s_storeInGame = inGame ? 1 : 0;
}

uint32_t StoreIsInGame() {
    return s_storeInGame;
}
