// PackQuest.h: the fixture content of the quest and mission HUD: the completion display's models, each with
// a one-second sequence under every animation id the display plays on it, and the flat art of the quest
// picture and the progress bars' border. The content-pack program stores them; tests store them the same way.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The completion models and the animation ids each carries (0 ends a list).
constexpr unsigned PACK_QUEST_MODEL_ANIMATIONS = 5;
struct PackQuestModel {
    uint32_t fileId;
    uint32_t animations[PACK_QUEST_MODEL_ANIMATIONS];
};
constexpr PackQuestModel PACK_QUEST_MODELS[] = {
    {301094, {0x35E6AE29}},
    {301107, {0x35E6AE29}},
    {293044, {0xD08981E2, 0xEED59343, 0x36375250, 0x3000A470, 0xEFFC3528}},
    {175190, {0x31E4DA33, 0x36375250, 0x3000A470}},
    {229493, {0x31E4DA33, 0x36375250, 0x3000A470}},
    {9179, {0xEED59343, 0xCB8A2E7F, 0xEFFC3528, 0xB23844D1}},
};
// Every sequence lasts this long; the model turns a quarter about its up axis over it.
constexpr float PACK_QUEST_SEQUENCE_SECONDS = 1.0f;

// The flat art (Pack.h's PackFlatArtDesc): the quest picture the task tracker shows beside a quest (one
// 256 x 256 cell) and the progress bars' border grid (32 x 32 cells of 128 x 128 art).
constexpr uint32_t PACK_QUEST_PICTURE_ID = 164483, PACK_QUEST_BAR_BORDER_ID = 143005;

// Stores into the default archive every completion model (stream 0 as delivered and the streams the
// client expands from it) and the flat art. False with the reason in error.
bool PackQuestContent(std::string* error);
// The same files as a file server delivers them, in file-id order: the models packed (stream 0), the art.
// Empty when the art could not be encoded.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackQuestServedFiles();
// A completion model file as delivered (stream 0): a small plate on one node, the sequences of animations
// (ascending ids, 0 ends the list) one after another, each PACK_QUEST_SEQUENCE_SECONDS long.
std::vector<uint8_t> PackQuestModelFile(const uint32_t (&animations)[PACK_QUEST_MODEL_ANIMATIONS]);
