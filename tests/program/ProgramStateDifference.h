#pragma once

// Where two game states, as the quick save writes them (the game mode's chunk, then the graphic novel's and the HUD's),
// first differ, named by the part that holds the byte: a character's chunks, a nested state of the game mode, the
// game mode's own values, the graphic novel's or the HUD's chunk. What a load plans anew rather than reads back, and
// the values that read the wall clock, are left out of the comparison.

#include "gamemode/Duskfall_GameMode.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The game mode's chunk and, inside it, the characters' chunk and each character's name chunk, as the game writes
// them: where a state's parts lie is found by them.
inline constexpr unsigned kStateGameModeChunk = Duskfall_GameMode::kStateChunk;
inline constexpr unsigned kStateCharactersChunk = 0x11;
inline constexpr unsigned kStateCharacterNameChunk = 0x12;

// A stretch of a save, named for the report of where two saves differ.
struct StatePart
{
    unsigned begin;
    unsigned end;
    std::string name;
    // What a load plans anew rather than reads back: an enemy's movement target, whose chase and path a load
    // plans again from where everyone stands.
    bool rebuilt = false;
    // The section begins with a chunk's header.
    bool chunk = true;
};

// Where the state's parts lie: the game mode's chunk with its characters (each its name, character, local input and
// input chunks, and an enemy's movement target, the first chunk in its input's) and the nested states that follow
// them, then the graphic novel's and the HUD's chunks.
inline std::vector<StatePart> statePartsOf(const std::vector<unsigned char>& bytes, const std::string& player)
{
    std::vector<StatePart> sections;
    O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    const auto skipped = [&](const std::string& name) {
        const unsigned begin = file.getPosition();
        if (!file.peekChunk().isValid()) {
            return false;
        }
        file.skipChunk();
        sections.push_back({begin, file.getPosition(), name});
        return true;
    };
    try {
        sections.push_back({0, 0, "game-mode chunk"});
        file.openChunk(kStateGameModeChunk);
        std::os level;
        file >> level;
        file.readU8("flag");
        const unsigned charactersAt = file.getPosition();
        file.openChunk(kStateCharactersChunk);
        while (file.peekChunk().isValid()) {
            file.openChunk(kStateCharacterNameChunk);
            std::os name;
            file >> name;
            file.skipChunk();
            for (const char* part : {"character", "local input"}) {
                skipped(std::string(name.c_str()) + "'s " + part + " chunk");
            }
            const std::string input = std::string(name.c_str()) + "'s input chunk";
            if (name.c_str() == player) {
                skipped(input);
                continue;
            }
            const unsigned inputAt = file.getPosition();
            file.openChunk(0);
            skipped(std::string(name.c_str()) + "'s movement target chunk");
            sections.back().rebuilt = true;
            file.skipChunk();
            sections.push_back({inputAt, file.getPosition(), input});
        }
        file.skipChunk();
        sections.push_back({charactersAt, file.getPosition(), "characters chunk"});
        for (const char* part : {"level state", "projectiles", "decals", "audio", "player camera", "clock"}) {
            skipped(std::string(part) + " chunk");
        }
        const unsigned ownAt = file.getPosition();
        file.skipChunk();
        sections.push_back({ownAt, file.getPosition(), "game mode's own values", false, false});
        sections.front().end = file.getPosition();
        skipped("graphic novel's chunk");
        skipped("HUD's chunk");
    } catch (O_Exception*) {
        // What was found so far names the place well enough.
    }
    return sections;
}

// A state as written, with the byte of every float in it.
struct WrittenState
{
    std::vector<unsigned char> bytes;
    std::vector<unsigned> floats;
};

// The bytes of a state outside the parts a load rebuilds, each with its byte in the state.
inline std::vector<std::pair<unsigned char, unsigned>> comparedBytes(const std::vector<unsigned char>& bytes,
                                                                     const std::vector<StatePart>& sections)
{
    const auto inside = [](const StatePart& inner, const StatePart& outer) {
        return inner.begin >= outer.begin && inner.end <= outer.end && &inner != &outer;
    };
    std::vector<bool> left(bytes.size(), false);
    const auto leaveOut = [&left](unsigned from, unsigned to) {
        std::fill(left.begin() + std::min<std::size_t>(from, left.size()),
                  left.begin() + std::min<std::size_t>(to, left.size()), true);
    };
    for (const StatePart& section : sections) {
        if (section.rebuilt) {
            leaveOut(section.begin, section.end);
        } else if (section.chunk && std::any_of(sections.begin(), sections.end(), [&](const StatePart& part) {
                       return part.rebuilt && inside(part, section);
                   })) {
            // The size in the header of a chunk that holds a rebuilt part.
            leaveOut(section.begin + 8, section.begin + 12);
        }
    }
    std::vector<std::pair<unsigned char, unsigned>> kept;
    kept.reserve(bytes.size());
    for (unsigned at = 0; at < bytes.size(); ++at) {
        if (!left[at]) {
            kept.emplace_back(bytes[at], at);
        }
    }
    return kept;
}

// Empty when the state saved again is the saved one; else where they first differ, in the innermost part of the saved
// state that holds the byte. The parts a load rebuilds are left out, and so are the floats that read the wall clock
// (volatiles: their bytes in the saved state).
inline std::string firstDifference(const WrittenState& saved, const std::vector<unsigned char>& again,
                                   const std::vector<unsigned>& volatiles, const std::string& player)
{
    const std::vector<StatePart> sections = statePartsOf(saved.bytes, player);
    const std::vector<std::pair<unsigned char, unsigned>> before = comparedBytes(saved.bytes, sections);
    std::vector<std::pair<unsigned char, unsigned>> after = comparedBytes(again, statePartsOf(again, player));
    for (const unsigned at : volatiles) {
        const auto found = std::lower_bound(before.begin(), before.end(), at,
                                            [](const auto& kept, unsigned byte) { return kept.second < byte; });
        for (auto i = static_cast<std::size_t>(found - before.begin()), end = i + 4; i < end && i < after.size(); ++i) {
            after[i].first = before[i].first;
        }
    }
    const auto same = [](const auto& x, const auto& y) { return x.first == y.first; };
    const auto [at, other] = std::mismatch(before.begin(), before.end(), after.begin(), after.end(), same);
    if (at == before.end() && other == after.end()) {
        return {};
    }
    const unsigned byte = at == before.end() ? static_cast<unsigned>(saved.bytes.size()) : at->second;
    std::string where = "past every part";
    unsigned smallest = ~0u;
    for (const StatePart& section : sections) {
        if (byte >= section.begin && byte < section.end && section.end - section.begin < smallest) {
            smallest = section.end - section.begin;
            where = section.name + " (bytes " + std::to_string(section.begin) + " to " + std::to_string(section.end) +
                    "), " + std::to_string(byte - section.begin) + " bytes in";
        }
    }
    char values[64];
    std::snprintf(values, sizeof values, "0x%02x against 0x%02x", at == before.end() ? 0u : unsigned(at->first),
                  other == after.end() ? 0u : unsigned(other->first));
    return "first at byte " + std::to_string(byte) + ", in the " + where + ": " + values + "; " +
           std::to_string(saved.bytes.size()) + " bytes against " + std::to_string(again.size());
}
