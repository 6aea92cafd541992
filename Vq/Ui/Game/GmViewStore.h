// GmViewStore.h: a game window's request to open the in-game store over the game view. The store is a stage
// of the game frame (the view's parent); the view only asks, and the game frame opens it and disables the view
// until the store reports that it closed.
#pragma once

#include <cstdint>

// The store's create record as the opener fills it.
struct GmViewStoreRequest {
    uint32_t request;       // the opener's request number; the store keeps it unused
    uint32_t promotionBits; // the running promotions (discounts and featured offers)
    uint32_t showPromotion; // 1: switch to the promotion page once the catalog arrived
};

constexpr unsigned GM_VIEW_NOTIFY_STORE_OPEN = 11; // the view's notification to its parent, data: the record

// Asks the view's parent to open the store with the record (notification 11); false, with an Error line,
// when the view is not a live frame or has no parent.
bool GmViewStoreOpen(uint32_t view, const GmViewStoreRequest& request);
