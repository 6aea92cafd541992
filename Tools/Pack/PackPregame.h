// PackPregame.h: placeholder content of the four pregame sets: a model at every file id the sets open, with
// the action points, animations and the animated camera the sets read (ten bird points on each flock rig,
// four placement points on the first chapter's placement rig, camera 0 flying over the camera rig's flight,
// the characters' spot on each scene), for the tests and for a local run.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <cstdint>
#include <vector>

struct PackPregameRig {
    unsigned birdPoints = 10;     // on each flock rig: the first six of one id, the rest of the other
    unsigned placementPoints = 4; // on the first chapter's placement rig
};

// Where the placeholders put things.
MathVec3 PackPregameBirdPoint(unsigned i); // flock rig point i
MathVec3 PackPregamePlacementPoint(unsigned i);
constexpr MathVec3 PACK_PREGAME_SPOT = {30, 40, -5}; // every scene's placement point
constexpr float PACK_PREGAME_FLIGHT_SECONDS = 10;
// Camera 0 of the camera rig flies in a line from the origin to this point over the flight.
constexpr MathVec3 PACK_PREGAME_FLIGHT_END = {1000, -2000, 300};
constexpr float PACK_PREGAME_FLIGHT_FOV = 0.9f;

// The expanded model (stream 2) the sets find at fileId: a flock rig, a placement rig, the camera rig, a
// scene or a plain prop.
MdlDesc PackPregameModel(uint32_t fileId, const PackPregameRig& rig);
// The file ids of every model the sets open, each once.
std::vector<uint32_t> PackPregameModelIds();
// Writes every model as its expanded stream into archive (null: the default archive).
void PackPregameWriteModels(HArchive archive, const PackPregameRig& rig);

// The texture every placeholder model is drawn with, and the plain colours a local run shows.
constexpr uint32_t PACK_PREGAME_TEXTURE_ID = 386990;
constexpr uint32_t PACK_PREGAME_MODEL_ARGB = 0xFF6A7F5A, PACK_PREGAME_WATER_ARGB = 0xFF305870;
constexpr uint32_t PACK_PREGAME_CARD_BORDER_ARGB = 0xFFC8B070, PACK_PREGAME_CAPTION_ARGB = 0xC0101010;

// The model file as the content servers deliver it (compressed, stream 0) for fileId: the same points,
// sequences and camera as PackPregameModel, a flat square sized to its role, drawn with PACK_PREGAME_TEXTURE_ID.
std::vector<uint8_t> PackPregamePackedModel(uint32_t fileId, const PackPregameRig& rig);
// Every file a local run serves for the pregame sets: the compressed models, their texture, the water's two
// textures, the card carousel's border and caption art and the selector's default backdrop, by file id
// ascending.
struct PackPregameFile {
    uint32_t fileId;
    std::vector<uint8_t> bytes;
};
std::vector<PackPregameFile> PackPregameServedFiles();
