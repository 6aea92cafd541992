// CiCliScriptWriter.h: writes a compiled cut-scene script from a list of statements, byte by byte as the game
// server sends it: the group flag, then each statement's id and fields (little-endian, texts zero-terminated
// UTF-16). The cut-scene tests and the game peer's fixture script use it. Header only; test support.
#pragma once

#include <cstdint>
#include <string>

class CCiScriptWriter {
public:
    explicit CCiScriptWriter(bool grouped) : m_grouped(grouped) { m_bytes.push_back(grouped ? 1 : 0); }

    // A statement's id and the fields every statement but 8 and 9 starts with.
    CCiScriptWriter& Common(uint8_t id, uint8_t scene, uint32_t milliseconds, uint8_t group = 0) {
        U8(id);
        if (m_grouped) U8(group);
        U8(scene);
        return U32(milliseconds);
    }
    CCiScriptWriter& U8(uint32_t value) {
        m_bytes.push_back((char)(value & 0xff));
        return *this;
    }
    CCiScriptWriter& U16(uint32_t value) { return U8(value).U8(value >> 8); }
    CCiScriptWriter& U32(uint32_t value) { return U16(value).U16(value >> 16); }
    CCiScriptWriter& Text(const std::u16string& text) {
        for (char16_t c : text) U16(c);
        return U16(0);
    }

    // Common statements.
    CCiScriptWriter& Marker(uint8_t scene, uint32_t ms, uint8_t group = 0) {
        return Common(1, scene, ms, group).U32(0);
    }
    CCiScriptWriter& Fade(uint8_t scene, uint32_t ms, uint32_t fadeMs, uint8_t group = 0) {
        return Common(10, scene, ms, group).U16(fadeMs);
    }
    CCiScriptWriter& Position(uint8_t token, int32_t x, int32_t y, int32_t z) {
        return U8(8).U8(token).U32((uint32_t)x).U32((uint32_t)y).U32((uint32_t)z);
    }
    CCiScriptWriter& Angle(uint8_t scene, uint32_t ms, uint16_t distance, int16_t yawDegrees, int8_t pitchDegrees,
                           uint8_t flags) {
        return Common(23, scene, ms).U16(distance).U16((uint16_t)yawDegrees).U8((uint8_t)pitchDegrees).U8(flags);
    }
    CCiScriptWriter& Fov(uint8_t scene, uint32_t ms, uint8_t degrees, uint8_t flags) {
        return Common(25, scene, ms).U8(degrees).U8(flags);
    }
    CCiScriptWriter& LookAtCharacter(uint8_t scene, uint32_t ms, uint8_t token, uint8_t flags) {
        return Common(29, scene, ms).U8(token).U8(flags);
    }
    CCiScriptWriter& LookAtPosition(uint8_t scene, uint32_t ms, uint8_t token, uint8_t flags) {
        return Common(30, scene, ms).U8(token).U8(flags);
    }
    CCiScriptWriter& Sound(uint8_t scene, uint32_t ms, uint32_t fileId, uint8_t volume) {
        return Common(14, scene, ms).U32(fileId).U8(volume);
    }
    CCiScriptWriter& Subtitle(uint8_t scene, uint32_t ms, const std::u16string& text, uint8_t seconds) {
        return Common(34, scene, ms).Text(text).U8(seconds);
    }
    // A character token's animation (50 once, 51 looping) and the end of its looping one (54).
    CCiScriptWriter& Animate(uint8_t scene, uint32_t ms, uint32_t token, uint32_t animation, bool loop) {
        return Common(loop ? 51 : 50, scene, ms).U32(token).U32(animation);
    }
    CCiScriptWriter& EndAnimation(uint8_t scene, uint32_t ms, uint32_t token) {
        return Common(54, scene, ms).U32(token);
    }
    CCiScriptWriter& Repeat(uint8_t scene, uint32_t ms, uint8_t count, uint8_t group = 0) {
        return Common(90, scene, ms, group).U8(count);
    }

    const std::string& Bytes() const { return m_bytes; }

private:
    bool m_grouped;
    std::string m_bytes;
};
