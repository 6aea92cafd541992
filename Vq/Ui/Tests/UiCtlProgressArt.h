// UiCtlProgressArt.h: the art files the game's progress bars name, with their sizes and image-list cells,
// for writing them as flat art (Tools/Pack) into a test's or a benchmark's archive: each file one colour
// (the rate arrows one colour per image), so that a picture names the art it shows.
#pragma once

#include "Tools/Pack/Pack.h"

inline constexpr PackFlatArtDesc UI_CTL_PROGRESS_ART[] = {
    {205419, 256, 16, 0, 0}, {205420, 256, 16, 0, 0}, {205421, 256, 16, 0, 0},
    {205422, 256, 16, 0, 0},                         // action skins
    {205423, 32, 32, 0, 0},  {205425, 32, 32, 0, 0}, // action pulses
    {205424, 32, 32, 0, 0},                          // action border
    {205426, 16, 16, 0, 0},  {205427, 16, 16, 0, 0},  {205428, 16, 16, 0, 0},
    {205429, 16, 16, 0, 0},  {205430, 16, 16, 0, 0},  {205431, 16, 16, 0, 0},
    {205432, 16, 16, 0, 0},  {205433, 16, 16, 0, 0},  {205434, 16, 16, 0, 0},
    {205436, 16, 16, 0, 0}, // stat skins
    {205435, 16, 16, 0, 0}, // stat team health
    {205437, 32, 32, 0, 0},  {382133, 32, 32, 0, 0},  {382134, 32, 32, 0, 0},
    {205438, 16, 16, 0, 0},                                                   // stat borders
    {205439, 16, 16, 0, 0},  {205440, 16, 16, 0, 0},  {205441, 16, 16, 0, 0}, // stat marks
    {31522, 32, 16, 10, 16},                                                  // rate arrows
    {198581, 16, 16, 0, 0},  {198582, 16, 16, 0, 0},  {198583, 16, 16, 0, 0}, // tinted fill, marker, border
};
