// The HUD's pictures at the names hud.txt gives: a tinted bar for every picture and a bar's alpha for every alpha
// picture, which the bars keep; then the pictures of the displays that are no bars over them: the sample weapons' own,
// drawn where hud.txt shows each weapon (the pistol's, the shotgun's and the painkillers' active-weapon pictures
// over an opaque icon alpha, and the weapon-selection panel's combined map with the frame, each slot's number, the
// key that chooses its weapons, and each slot weapon's picture in the rectangles its windows cut out of it); the
// scope the zoomed view is seen through; and the look-at marker's ring.

#include "tools/picturegen/PictureGenerator.h"

#include "tools/picturegen/PictureFiles.h"

#include "O_Compat.h"
#include "O_Script.h"

#include <algorithm>
#include <cmath>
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

// The alpha picture the current sprite block names, when it names one: the icon wholly opaque, so that its own
// dark ground stands behind its shape rather than the level.
void writeIconAlpha(O_Script& script, const std::filesystem::path& hudFolder)
{
    const std::os name = valueOf(script, "AlphaFilename");
    if (!name.empty()) {
        G_Image alpha(kHUDPictureWidth, kHUDPictureHeight);
        fillAlpha(alpha, {0, 0, kHUDPictureWidth, kHUDPictureHeight}, 255);
        writeImage(alpha, hudFolder, name);
    }
}

// The active-weapon picture of each weapon with a shape of its own, in the current block (Weapons), and the icons'
// alpha pictures of those and the painkillers' display. The pictures keep the bars' size.
void writeActiveWeaponPictures(O_Script& script, const std::filesystem::path& hudFolder, const Weapons& weapons)
{
    if (script.count("Painkiller") > 0) {
        const O_ScriptLock painkiller(script, "Painkiller");
        if (script.count("Sprite") > 0) {
            const O_ScriptLock sprite(script, "Sprite");
            writeIconAlpha(script, hudFolder);
        }
    }
    for (int i = 0; i < script.count("ActiveWeapon"); ++i) {
        const O_ScriptLock active(script, "ActiveWeapon", i);
        if (script.count("Sprite") == 0) {
            continue;
        }
        const Weapon* weapon = findWeapon(weapons, weaponIDOf(script));
        const O_ScriptLock sprite(script, "Sprite");
        writeIconAlpha(script, hudFolder);
        const std::os name = valueOf(script, "Filename");
        if (!weapon || !weapon->shape || name.empty()) {
            continue;
        }
        G_Image picture(kHUDPictureWidth, kHUDPictureHeight);
        drawWeapon(picture, {0, 0, kHUDPictureWidth, kHUDPictureHeight}, *weapon->shape);
        writeImage(picture, hudFolder, name);
    }
}

// The scope the zoomed view is seen through, in the current block (Weapons): the Overlay's picture and its alpha,
// drawn for its first window, which shows the whole picture (640 x 480, the whole screen, without one). The picture
// is the window's size, so that the scope stays round on the screen; the glass, a circle in the middle nearly the
// screen's height across, is wholly see-through but for a darkening towards its edge and four posts that point at
// the middle from the edge and stop short of it, leaving the middle clear (the crosshair is hidden while zoomed:
// the posts show where the shot goes); a rim rings it and all beyond is black.
void writeScopeOverlay(O_Script& script, const std::filesystem::path& hudFolder)
{
    if (script.count("Overlay") == 0) {
        return;
    }
    const O_ScriptLock overlay(script, "Overlay");
    std::os name, alphaName;
    if (script.count("Image") > 0) {
        const O_ScriptLock image(script, "Image");
        name = valueOf(script, "Filename");
        alphaName = valueOf(script, "AlphaFilename");
    }
    int width = 640;
    int height = 480;
    if (script.count("SpriteWindow") > 0) {
        const O_ScriptLock window(script, "SpriteWindow");
        width = std::clamp(std::atoi(valueOf(script, "Width").c_str()), 16, 2048);
        height = std::clamp(std::atoi(valueOf(script, "Height").c_str()), 16, 2048);
    }
    if (name.empty()) {
        return;
    }
    const float centreX = float(width) * 0.5f;
    const float centreY = float(height) * 0.5f;
    const float glass = float(std::min(width, height)) * 0.465f;
    const float rim = std::max(2.0f, glass * 0.03f);
    const float postHalfWidth = std::max(1.0f, glass * 0.014f);
    const Colour black{8, 8, 10};
    G_Image picture(width, height);
    G_Image alpha(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float dx = float(x) + 0.5f - centreX;
            const float dy = float(y) + 0.5f - centreY;
            const float distance = std::sqrt(dx * dx + dy * dy);
            // Inside the glass: the darkening of its outer fifth, and the posts.
            const float edge = std::clamp((distance - glass * 0.8f) / (glass * 0.2f), 0.0f, 1.0f);
            float cover = 0.55f * edge * edge;
            const bool post =
                distance >= glass * 0.4f && (std::abs(dx) < postHalfWidth || std::abs(dy) < postHalfWidth);
            if (post) {
                cover = 1.0f;
            }
            // Beyond the glass: the rim, lighter along its middle, then black; the glass's edge is smoothed over a
            // pixel.
            const float beyond = std::clamp(distance - glass + 0.5f, 0.0f, 1.0f);
            Colour colour = black;
            if (distance >= glass && distance < glass + rim) {
                const float across = std::abs(2.0f * (distance - glass) / rim - 1.0f);
                const int light = 40 + int(45.0f * (1.0f - across));
                colour = {light, light, light + 6};
            }
            cover = cover + (1.0f - cover) * beyond;
            put(picture, x, y, colour);
            const int value = int(cover * 255.0f + 0.5f);
            put(alpha, x, y, {value, value, value});
        }
    }
    writeImage(picture, hudFolder, name);
    if (!alphaName.empty()) {
        writeImage(alpha, hudFolder, alphaName);
    }
}

// The look-at marker, in the current block (LookAt): a ring around the middle of the screen, where the crosshair
// is, while something the use key works is at hand; light with a dark edge, so that it shows over any ground, and
// see-through inside and around it. Its alpha picture is its own, at the name its sprite gives.
void writeLookAtMarker(O_Script& script, const std::filesystem::path& hudFolder)
{
    if (script.count("Sprite") == 0) {
        return;
    }
    const O_ScriptLock sprite(script, "Sprite");
    const std::os name = valueOf(script, "Filename");
    const std::os alphaName = valueOf(script, "AlphaFilename");
    if (name.empty()) {
        return;
    }
    constexpr int kSide = 64;
    constexpr float kRadius = 23.0f;   // the ring's middle line
    constexpr float kHalfWidth = 3.5f; // the light ring's
    constexpr float kEdge = 2.5f;      // the dark edge on either side of it
    G_Image picture(kSide, kSide);
    G_Image alpha(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float dx = float(x) + 0.5f - kSide * 0.5f;
            const float dy = float(y) + 0.5f - kSide * 0.5f;
            const float off = std::abs(std::sqrt(dx * dx + dy * dy) - kRadius);
            const float light = std::clamp(kHalfWidth + 0.5f - off, 0.0f, 1.0f);
            const float cover = std::clamp(kHalfWidth + kEdge + 0.5f - off, 0.0f, 1.0f);
            put(picture, x, y, {int(20 + 230 * light), int(20 + 190 * light), int(20 + 70 * light)});
            const int value = int(cover * (150.0f + 105.0f * light) + 0.5f);
            put(alpha, x, y, {value, value, value});
        }
    }
    writeImage(picture, hudFolder, name);
    if (!alphaName.empty()) {
        writeImage(alpha, hudFolder, alphaName);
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
        writeScopeOverlay(script, hudFolder);
    }
    if (script.count("LookAt") > 0) {
        const O_ScriptLock block(script, "LookAt");
        writeLookAtMarker(script, hudFolder);
    }
    if (script.count("WeaponInventory") > 0) {
        const O_ScriptLock inventory(script, "WeaponInventory");
        writePanelMap(script, hudFolder, weapons);
    }
    return written;
}

} // namespace picturegen
