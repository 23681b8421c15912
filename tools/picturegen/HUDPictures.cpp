// The HUD's pictures at the names hud.txt gives: a tinted bar for every picture and a bar's alpha for every alpha
// picture; then the sample weapons' own pictures over them, drawn where hud.txt shows each weapon: the shotgun's and
// the painkillers' active-weapon pictures, and the weapon-selection panel's combined map with the frame, each
// slot's number (the key that chooses its weapons) and each slot weapon's picture in the rectangles its windows cut
// out of it.

#include "tools/picturegen/PictureGenerator.h"

#include "tools/picturegen/PictureFiles.h"

#include "O_Compat.h"
#include "O_Script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace picturegen {

namespace {
constexpr int kHUDPictureWidth = 64;
constexpr int kHUDPictureHeight = 128;
// The panel's combined map: a slot weapon's window (64 x 32 on the screen, a quarter by an eighth of the map)
// shows it a pixel for a pixel.
constexpr int kPanelMapSide = 256;

struct Colour
{
    int red;
    int green;
    int blue;
};

// A rectangle in the units of the shape it belongs to, x to the right and y downwards.
struct Box
{
    float x0;
    float y0;
    float x1;
    float y1;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A weapon's picture: light shapes over a dark ground, on a design of width x height units that is stretched over
// the rectangle it fills.
struct WeaponShape
{
    float width;
    float height;
    std::vector<Box> body;
    std::vector<Box> marks; // drawn over the body in the mark colour
    Colour bodyColour;
    Colour markColour;
};

// The shapes of the sample's weapons, by the name of the weapon's file in the shared database's "Weapons" folder.
const WeaponShape* shapeOf(const std::string& weapon)
{
    static const WeaponShape kPistol{
        40.0f, 32.0f,           {{7, 9, 33, 15}, {9, 15, 30, 17}, {23, 15, 31, 27}, {17, 17, 23, 20}},
        {},    {230, 230, 220}, {0, 0, 0}};
    static const WeaponShape kShotgun{40.0f,
                                      32.0f,
                                      {{2, 11, 29, 13.5f},
                                       {5, 13.5f, 22, 15},
                                       {9, 13.5f, 19, 17},
                                       {22, 11, 31, 17},
                                       {25, 17, 28, 19},
                                       {31, 12, 35, 16.5f},
                                       {34, 12.5f, 39, 19.5f}},
                                      {},
                                      {235, 215, 180},
                                      {0, 0, 0}};
    static const WeaponShape kPainkillers{32.0f,
                                          32.0f,
                                          {{10, 11, 22, 28}, {11, 5, 21, 10}},
                                          {{11, 5, 21, 10}, {12, 18, 20, 21}, {14.5f, 15, 17.5f, 24}},
                                          {240, 240, 235},
                                          {210, 40, 40}};
    if (_stricmp(weapon.c_str(), "Pistol") == 0) {
        return &kPistol;
    }
    if (_stricmp(weapon.c_str(), "Shotgun") == 0) {
        return &kShotgun;
    }
    if (_stricmp(weapon.c_str(), "Painkiller") == 0) {
        return &kPainkillers;
    }
    return nullptr;
}

// What the HUD's pictures show of a weapon of the shared database: its shape and the slot whose key chooses it.
struct Weapon
{
    const WeaponShape* shape = nullptr;
    int slot = -1; // none: no key chooses it
};
using Weapons = std::map<int, Weapon>; // by WeaponID

// Every weapon of the folder (one script a weapon, named after it), by the WeaponID and SlotIndex of its
// Attributes block; nothing without the folder.
Weapons readWeapons(const std::filesystem::path& weaponsFolder)
{
    Weapons weapons;
    if (weaponsFolder.empty() || !std::filesystem::is_directory(weaponsFolder)) {
        return weapons;
    }
    for (const auto& entry : std::filesystem::directory_iterator(weaponsFolder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".txt") {
            continue;
        }
        O_Script script(entry.path().string().c_str());
        if (script.count("Attributes") == 0) {
            continue;
        }
        const O_ScriptLock attributes(script, "Attributes");
        const int id = std::atoi(valueOf(script, "WeaponID").c_str());
        weapons[id] = {shapeOf(entry.path().stem().string()), std::atoi(valueOf(script, "SlotIndex").c_str())};
    }
    return weapons;
}

const Weapon* findWeapon(const Weapons& weapons, int weaponID)
{
    const auto it = weapons.find(weaponID);
    return it == weapons.end() ? nullptr : &it->second;
}

unsigned char shade(int value)
{
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

void put(G_Image& image, int x, int y, const Colour& colour, int alpha = 255)
{
    unsigned char* pixel = image.getPixel(x, y);
    pixel[0] = shade(colour.blue);
    pixel[1] = shade(colour.green);
    pixel[2] = shade(colour.red);
    pixel[3] = shade(alpha);
}

// A pixel rectangle of a picture.
struct Area
{
    int x0;
    int y0;
    int x1;
    int y1;
};

// The shape stretched over the area, on a dark ground that is lighter towards its top.
void drawWeapon(G_Image& image, const Area& area, const WeaponShape& shape)
{
    const int width = std::max(1, area.x1 - area.x0);
    const int height = std::max(1, area.y1 - area.y0);
    for (int y = area.y0; y < area.y1; ++y) {
        for (int x = area.x0; x < area.x1; ++x) {
            const float u = (float(x - area.x0) + 0.5f) * shape.width / float(width);
            const float v = (float(y - area.y0) + 0.5f) * shape.height / float(height);
            const auto inside = [u, v](const std::vector<Box>& boxes) {
                return std::any_of(boxes.begin(), boxes.end(), [u, v](const Box& b) { return b.contains(u, v); });
            };
            const int light = 70 - (y - area.y0) * 30 / height;
            Colour colour{light, light, light + 8};
            if (inside(shape.marks)) {
                colour = shape.markColour;
            } else if (inside(shape.body)) {
                colour = shape.bodyColour;
            }
            put(image, x, y, colour);
        }
    }
}

// The digits 1 to 9, three by five dots, top row first; any other number leaves the cell blank.
void drawDigit(G_Image& image, const Area& area, int digit)
{
    static const char* const kDigits[9][5] = {
        {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
        {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"}, {"###", "#..", "###", "#.#", "###"},
        {"###", "..#", "..#", "..#", "..#"}, {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"},
    };
    const int width = std::max(1, area.x1 - area.x0);
    const int height = std::max(1, area.y1 - area.y0);
    for (int y = area.y0; y < area.y1; ++y) {
        for (int x = area.x0; x < area.x1; ++x) {
            // The digit's dots fill the middle three fifths across and four fifths down.
            const float u = (float(x - area.x0) + 0.5f) / float(width) * 5.0f - 1.0f;
            const float v = (float(y - area.y0) + 0.5f) / float(height) * 6.25f - 0.625f;
            const bool dot = digit >= 1 && digit <= 9 && u >= 0.0f && u < 3.0f && v >= 0.0f && v < 5.0f &&
                             kDigits[digit - 1][int(v)][int(u)] == '#';
            put(image, x, y, dot ? Colour{245, 245, 245} : Colour{45, 45, 55});
        }
    }
}

// The panel's frame: a dark ground with a lighter rim.
void drawFrame(G_Image& image, const Area& area)
{
    for (int y = area.y0; y < area.y1; ++y) {
        for (int x = area.x0; x < area.x1; ++x) {
            const int fromEdge = std::min({x - area.x0, area.x1 - 1 - x, y - area.y0, area.y1 - 1 - y});
            put(image, x, y, fromEdge < 3 ? Colour{170, 170, 180} : Colour{30, 30, 40});
        }
    }
}

void fillAlpha(G_Image& alpha, const Area& area, int value)
{
    for (int y = area.y0; y < area.y1; ++y) {
        for (int x = area.x0; x < area.x1; ++x) {
            put(alpha, x, y, {value, value, value});
        }
    }
}

// The area of a map that the current sprite-window block cuts out of it (UVUpperLeft to UVLowerRight).
Area windowArea(O_Script& script, int width, int height)
{
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f, unused = 0.0f;
    std::sscanf(valueOf(script, "UVUpperLeft").c_str(), "(%f, %f, %f)", &u0, &v0, &unused);
    std::sscanf(valueOf(script, "UVLowerRight").c_str(), "(%f, %f, %f)", &u1, &v1, &unused);
    const auto at = [](float t, int size) { return std::clamp(int(t * float(size) + 0.5f), 0, size); };
    return {at(std::min(u0, u1), width), at(std::min(v0, v1), height), at(std::max(u0, u1), width),
            at(std::max(v0, v1), height)};
}

int weaponIDOf(O_Script& script)
{
    if (script.count("WeaponSpecific") == 0) {
        return -1;
    }
    const O_ScriptLock specific(script, "WeaponSpecific");
    return std::atoi(valueOf(script, "ID").c_str());
}

// The weapon-selection panel's combined map and its alpha, in the current block (WeaponInventory). A slot's number
// is the key that chooses its weapons (a slot index counts from 0, its key from 1).
void writePanelMap(O_Script& script, const std::filesystem::path& hudFolder, const Weapons& weapons)
{
    std::os mapName, alphaName;
    {
        const O_ScriptLock properties(script, "Properties");
        mapName = valueOf(script, "CombinationMap");
        alphaName = valueOf(script, "CombinationMapAlpha");
    }
    if (mapName.empty()) {
        return;
    }
    G_Image map(kPanelMapSide, kPanelMapSide);
    G_Image alpha(kPanelMapSide, kPanelMapSide);
    for (int i = 0; i < script.count("FrameSpriteWindow"); ++i) {
        const O_ScriptLock frame(script, "FrameSpriteWindow", i);
        const Area area = windowArea(script, kPanelMapSide, kPanelMapSide);
        drawFrame(map, area);
        fillAlpha(alpha, area, 210);
    }
    for (int slot = 0; slot < script.count("Slot"); ++slot) {
        const O_ScriptLock block(script, "Slot", slot);
        int key = 0;
        for (int i = 0; i < script.count("SlotWeapon"); ++i) {
            const O_ScriptLock weapon(script, "SlotWeapon", i);
            const Weapon* found = findWeapon(weapons, weaponIDOf(script));
            if (!found) {
                continue;
            }
            if (key == 0 && found->slot >= 0) {
                key = found->slot + 1;
            }
            if (!found->shape || script.count("SpriteWindow") == 0) {
                continue;
            }
            const O_ScriptLock window(script, "SpriteWindow");
            const Area area = windowArea(script, kPanelMapSide, kPanelMapSide);
            drawWeapon(map, area, *found->shape);
            fillAlpha(alpha, area, 230);
        }
        if (script.count("SlotNumberSpriteWindow") > 0) {
            const O_ScriptLock number(script, "SlotNumberSpriteWindow");
            const Area area = windowArea(script, kPanelMapSide, kPanelMapSide);
            drawDigit(map, area, key);
            fillAlpha(alpha, area, 230);
        }
    }
    writeImage(map, hudFolder, mapName);
    if (!alphaName.empty()) {
        writeImage(alpha, hudFolder, alphaName);
    }
}

// The active-weapon picture of each weapon with a shape of its own but the pistol, whose picture stays the bar the
// other HUD pictures are, in the current block (Weapons). The picture keeps the bars' size, which the icons' shared
// alpha picture has.
void writeActiveWeaponPictures(O_Script& script, const std::filesystem::path& hudFolder, const Weapons& weapons)
{
    const WeaponShape* pistol = shapeOf("Pistol");
    for (int i = 0; i < script.count("ActiveWeapon"); ++i) {
        const O_ScriptLock active(script, "ActiveWeapon", i);
        const Weapon* weapon = findWeapon(weapons, weaponIDOf(script));
        if (!weapon || !weapon->shape || weapon->shape == pistol || script.count("Sprite") == 0) {
            continue;
        }
        const O_ScriptLock sprite(script, "Sprite");
        const std::os name = valueOf(script, "Filename");
        if (name.empty()) {
            continue;
        }
        G_Image picture(kHUDPictureWidth, kHUDPictureHeight);
        drawWeapon(picture, {0, 0, kHUDPictureWidth, kHUDPictureHeight}, *weapon->shape);
        writeImage(picture, hudFolder, name);
    }
}

// Walks the current block and every block below it, writing each picture a picture key names.
int writeHUDBlockPictures(O_Script& script, const std::filesystem::path& hudFolder)
{
    int written = 0;
    for (int i = 0; i < script.countLvalues(); ++i) {
        const char* key = script.getLvalue(i);
        const bool alpha = _stricmp(key, "AlphaFilename") == 0 || _stricmp(key, "CombinationMapAlpha") == 0;
        if (!alpha && _stricmp(key, "Filename") != 0 && _stricmp(key, "CombinationMap") != 0) {
            continue;
        }
        const std::os name = valueOf(script, key);
        const G_Image image = alpha ? makeBarAlpha(kHUDPictureWidth, kHUDPictureHeight)
                                    : makeBar(kHUDPictureWidth, kHUDPictureHeight, 200, 200, 190);
        written += !name.empty() && writeImage(image, hudFolder, name) ? 1 : 0;
    }
    for (int i = 0; i < script.count(); ++i) {
        const O_ScriptLock block(script, i);
        written += writeHUDBlockPictures(script, hudFolder);
    }
    return written;
}
} // namespace

int generateHUDPictures(const std::filesystem::path& hudScript, const std::filesystem::path& hudFolder,
                        const std::filesystem::path& weaponsFolder)
{
    const Weapons weapons = readWeapons(weaponsFolder);
    O_Script script(hudScript.string().c_str());
    const int written = writeHUDBlockPictures(script, hudFolder);
    // Written over the bars at names already counted.
    if (script.count("Weapons") > 0) {
        const O_ScriptLock block(script, "Weapons");
        writeActiveWeaponPictures(script, hudFolder, weapons);
    }
    if (script.count("WeaponInventory") > 0) {
        const O_ScriptLock inventory(script, "WeaponInventory");
        writePanelMap(script, hudFolder, weapons);
    }
    return written;
}

} // namespace picturegen
