// PackItemArt.h: the art of items lying on the ground and of gadgets: the glow under an item, the model a
// dropper reveals it with, a model of an item itself, a gadget model with its open, closed and launch
// animations, item models that carry the interface's picture of their item, and the fight's effect model.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t PACK_ITEM_GLOW_ID = 23098, PACK_ITEM_REVEAL_ID = 84584;
constexpr uint32_t PACK_GADGET_MODEL_ID = 700400;
// A model an item on the ground is drawn with: a flat square smaller than its glow, with the idle sequence
// the item view plays.
constexpr uint32_t PACK_ITEM_GROUND_MODEL_ID = 700401;
constexpr uint32_t PACK_ITEM_IDLE_SEQUENCE = 0x303E5306;
// The gadget's sequences (ids) and where their execute event (key 1) falls, in ticks of 10 microseconds; the
// reveal plays its one sequence (id 0, animation 0) for PACK_ITEM_REVEAL_TICKS.
constexpr uint32_t PACK_GADGET_SEQ_OPEN = 0x35E6AE29, PACK_GADGET_SEQ_CLOSED = 0x36F05E31,
                   PACK_GADGET_SEQ_LAUNCH = 0x6EBF21C4;
constexpr uint32_t PACK_GADGET_OPEN_EVENT_TICKS = 20000, PACK_GADGET_LAUNCH_EVENT_TICKS = 30000;
constexpr uint32_t PACK_ITEM_REVEAL_TICKS = 40000;
// The point projectiles leave the gadget from, and its offset from the model's origin (z grows downward).
constexpr uint32_t PACK_GADGET_LAUNCH_POINT = 34894;
constexpr float PACK_GADGET_LAUNCH_POINT_Z = -40;

// Stores the four models (compressed, with their expanded streams) into the default archive; they use the
// character fixture's texture. False with the reason in error when one did not expand.
bool PackItemArt(std::string* error);
// The pictures an item model can carry for the interface (64 x 64, drawn flat): a blade, a round shield, a
// bag.
enum class PackItemPicture : unsigned { Blade, Shield, Bag };
constexpr unsigned PACK_ITEM_PICTURE_SIDE = 64;
// An item model as a file server delivers it (compressed, type 5): the ground model's square, and its
// picture as the texture file the interface draws (chunk 4003); empty when the picture cannot be encoded.
// A dyeable one's square takes its texture as the armour texture (blit texture 1), which a dye of the item
// colours when it hangs on a figure.
std::vector<uint8_t> PackItemPictureModel(PackItemPicture picture, bool dyeable = false);
// The picture's texels (ARGB, row by row from the top; transparent around the shape).
std::vector<uint32_t> PackItemPictureTexels(PackItemPicture picture);

// The model of the ghosts the demo's fight starts (a blow's hit spark, a skill's finish), compressed: a small
// flat square whose one sequence (id 0) lasts PACK_EFFECT_TICKS, so that the ghost ends with it.
constexpr uint32_t PACK_EFFECT_TICKS = 30000;
std::vector<uint8_t> PackEffectModel();

// What a file server delivers for them: the four models compressed and the character fixture's texture, by
// file id; empty when the texture cannot be encoded.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackItemArtServedFiles();
