#pragma once

// A play of the duskfall program scripted for its input hook (DUSKFALL_INPUT_EVENTS), built step by step in frame
// order with the console's dumps stored along the way, and what such a dump says: a statement's last dump among the
// console's lines and a character's health, death and rounds in its C_Dump; and a file read whole.

#include "tests/support/ProgramSession.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

// The input hook's list, built in frame order by the steps of the play.
class PlayScript
{
public:
    static constexpr const char* kConsoleKey = "0x7B"; // F12

    void tap(int frame, const std::string& key)
    {
        add(std::to_string(frame) + ":press:" + key + ";" + std::to_string(frame + 2) + ":release:" + key);
    }
    void hold(int from, int to, const std::string& key)
    {
        add(std::to_string(from) + ":press:" + key + ";" + std::to_string(to) + ":release:" + key);
    }
    void turn(int frame, int dx, int dy)
    {
        add(std::to_string(frame) + ":motion:" + std::to_string(dx) + "," + std::to_string(dy));
    }
    // A mouse button pressed at frame and let go two frames later (0 fires, 1 is bullet time).
    void click(int frame, int button)
    {
        add(std::to_string(frame) + ":button:" + std::to_string(button) + ",1;" + std::to_string(frame + 2) +
            ":button:" + std::to_string(button) + ",0");
    }
    void raw(const std::string& items) { add(items); }
    // Opens the console (the developer's start hid it at frame 20), types the statements, dumps the console's lines
    // to the file (relative to the data folder) and closes it again: F12 goes on from shown with the input to shown
    // without it, then to fading out. Answers the first frame after the console has gone.
    int console(int frame, std::vector<std::string> statements, const std::string& file)
    {
        tap(frame, kConsoleKey);
        frame += 40;
        statements.push_back(consoleDumpStatement(file));
        for (const std::string& statement : statements) {
            frame = type(frame, statement);
        }
        tap(frame, kConsoleKey);
        tap(frame + 6, kConsoleKey);
        return frame + 40;
    }
    const std::string& text() const { return m_text; }

private:
    void add(const std::string& items) { m_text += (m_text.empty() ? "" : ";") + items; }
    int type(int frame, const std::string& statement)
    {
        std::string items;
        frame = typeStatement(items, frame, statement);
        items.pop_back(); // the list's own separator follows
        add(items);
        return frame;
    }

    std::string m_text;
};

// What one character's dump says.
struct CharacterState
{
    float health = -1.0f;
    int dead = -1;
    int upperAnimation = -1;
    int bulletsInHand = -1;
    int pocketAmmo = -1;
};

// The statement's last echo among the console's lines, and the lines after it up to the next statement.
inline std::string lastDump(const std::string& lines, const std::string& statement)
{
    const std::size_t at = lines.rfind("> " + statement);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t end = lines.find("\n> ", at + 2);
    return lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

inline CharacterState characterState(const std::string& dump)
{
    CharacterState state;
    std::smatch m;
    if (std::regex_search(dump, m, std::regex(R"(Normalized health: +([0-9.]+))"))) {
        state.health = std::stof(m[1]);
    }
    if (std::regex_search(dump, m, std::regex(R"(Is dying/dead:\s+([01]))"))) {
        state.dead = std::stoi(m[1]);
    }
    if (std::regex_search(dump, m, std::regex(R"(Upper body animation: +([0-9]+))"))) {
        state.upperAnimation = std::stoi(m[1]);
    }
    if (std::regex_search(dump, m, std::regex(R"(Right Hand Weapon Set\n-+\n.*\n.*\n Bullets left: +([0-9]+))"))) {
        state.bulletsInHand = std::stoi(m[1]);
    }
    if (std::regex_search(dump, m, std::regex(R"( Pistol - Ammo: ([0-9]+))"))) {
        state.pocketAmmo = std::stoi(m[1]);
    }
    return state;
}

// The whole file as it stands (a console's dump file, a save), empty when there is none.
inline std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
