/*
 * Builds the whole set of HUD displays from one script, block by block, and refuses a script whose
 * values could not be shown later. The constructor drives everything: small readers open a block,
 * read its visibility times and make a sprite, text or sprite window with them. Fonts, maps and
 * materials are made before the displays that receive bare pointers to them, so the order of the
 * blocks in the constructor matters. Failures leave as exceptions that name the script, the block
 * and the key, and the open block locks supply that block name.
 */
#include "hud/Duskfall_HUDDisplays.h"

#include "audio/X_AudioMessage.h"
#include "hud/Duskfall_HUDModeException.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBWeapon.h"

#include "O_Script.h"
#include "O_String.h"
#include "P_Font.h"
#include "P_Map.h"
#include "P_Material.h"

#include <cstring>

namespace {
// Both the size of the local name buffers and the length given to the script parser, so the two
// must change together.
constexpr unsigned kHUDDisplayNameCapacity = 260;
constexpr int kHUDOverlayPriority = 1;
// Background, bar and band get rising priorities, so their order does not rest on the order of
// creation: the regeneration sprite is read first yet carries the highest number.
constexpr int kHUDBarBackgroundPriority = 3;
constexpr int kHUDBarPriority = 4;
constexpr int kHUDRegenerationPriority = 5;

// Also filled from brace lists such as {5.0f, 0.2f, 0.2f}, so the order duration, fade in, fade
// out must stay; swapped fields would still compile.
struct HUDVisibility
{
    float duration = 0.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
};

// The clock is printed with the minutes, seconds and hundredths as three ints: a format from the file that asked
// for anything else would read what was never passed.
void checkHUDTimeLeftFormat(const O_Script& script, const char* format)
{
    // Counts the conversions that take an argument. "%02d:%02d.%02d" gives three and passes, while
    // "%d:%d" gives two and is refused.
    int conversions = 0;
    for (const char* c = format; *c; ++c) {
        if (*c != '%') {
            continue;
        }
        ++c;
        // A doubled percent sign prints itself and takes no argument. The index now stands on the
        // second sign, and the loop's own step moves past it.
        if (*c == '%') {
            continue;
        }
        // The test for the terminator is needed because strchr also finds the closing zero of its
        // string; without it the loop would run past the end of the format.
        while (*c && std::strchr("-+ #0", *c)) {
            ++c;
        }
        // Width and precision may only be digits. A '*' would take an int of its own from the
        // arguments, so it is left standing here and refused as a conversion letter below.
        while (*c >= '0' && *c <= '9') {
            ++c;
        }
        if (*c == '.') {
            ++c;
            while (*c >= '0' && *c <= '9') {
                ++c;
            }
        }
        // Length modifiers such as 'l' or 'h' are refused here too, because the arguments are
        // plain ints. A format ending in a lone '%' arrives with the terminator and is caught by
        // the first test.
        if (!*c || !std::strchr("diouxX", *c)) {
            O_Exception::raise<Duskfall_HUDModeException_BadValue>(
                "%s: key \"TimeLeftFormatString\" in block %s: \"%s\" may only convert ints (%%d, %%i, %%u, %%o, %%x)",
                script.getScriptName(), o_printable(script.staticNesting()).c_str(), o_printable(format).c_str());
        }
        ++conversions;
    }
    // Fewer conversions would drop part of the clock, and more would read arguments that were
    // never passed.
    if (conversions != 3) {
        O_Exception::raise<Duskfall_HUDModeException_BadValue>(
            "%s: key \"TimeLeftFormatString\" in block %s: \"%s\" must print the minutes, seconds and hundredths "
            "(three conversions), not %d",
            script.getScriptName(), o_printable(script.staticNesting()).c_str(), o_printable(format).c_str(),
            conversions);
    }
}

// The Visibility block of the current block: the fades of every display built inside it.
HUDVisibility readHUDVisibility(O_Script& script)
{
    HUDVisibility visibility;
    const O_Script::Variables variables[] = {
        {"Duration", &visibility.duration, nullptr, O_Script::t_float},
        {"FadeInTime", &visibility.fadeIn, nullptr, O_Script::t_float},
        {"FadeOutTime", &visibility.fadeOut, nullptr, O_Script::t_float},
        {},
    };
    // Looks for Visibility inside whichever block the caller holds open, so the caller's lock must
    // be taken first.
    script.parse(variables, "Visibility", 0, true);
    return visibility;
}

// A font, picture or map that does not load is refused naming the script, the block and the key.
template <class Make> auto loadHUDResource(O_Script& script, const char* key, Make make)
{
    // Handlers are tried in order, so the three that rethrow must stand before the general one.
    // Memory failures keep their type, and HUD and script exceptions pass unchanged instead of
    // being wrapped in a second message.
    try {
        return make();
    } catch (O_MemoryException_Allocation*) {
        throw;
    } catch (Duskfall_HUDModeException*) {
        throw;
    } catch (O_ScriptException*) {
        throw;
    } catch (O_Exception* e) {
        // The nesting is read while the caller's lock is still open, which is what puts the right
        // block into the message.
        O_Exception::raise<Duskfall_HUDModeException_BadValue>("%s: key \"%s\" in block %s: %s", script.getScriptName(),
                                                               key, o_printable(script.staticNesting()).c_str(),
                                                               e->getErrorMessage());
    }
}

std::unique_ptr<P_Font> loadHUDFont(O_Script& script, const char* key, const char* image, const char* alpha)
{
    // An empty alpha name selects the constructor that takes one picture only.
    return loadHUDResource(script, key, [&] {
        return alpha[0] ? std::make_unique<P_Font>(image, alpha) : std::make_unique<P_Font>(image);
    });
}

// Opens the block for as long as the sprite is being made. Failures that are neither memory, HUD
// nor script exceptions are reported against the Filename key. The slow-motion sprites pass true
// for vertexColour, and they are the ones showSlowMotion recolours.
std::unique_ptr<Duskfall_HUDSprite> readHUDSprite(P_Scene* scene, O_Script& script, const char* block,
                                                  const HUDVisibility& visibility, bool vertexColour = false)
{
    const O_ScriptLock lock(script, block);
    return loadHUDResource(script, "Filename", [&] {
        return makeHUDSprite(scene, script, visibility.duration, visibility.fadeIn, visibility.fadeOut, vertexColour);
    });
}

// The text receives the font as a bare pointer and does not get ownership from here; the fonts
// stay with the displays object.
std::unique_ptr<Duskfall_HUDText> readHUDText(P_Scene* scene, P_Font* font, O_Script& script, const char* block,
                                              const HUDVisibility& visibility)
{
    const O_ScriptLock lock(script, block);
    return std::make_unique<Duskfall_HUDText>(scene, font, script, visibility.duration, visibility.fadeIn,
                                              visibility.fadeOut);
}

// A print or tip area: MaximumLines lines of the one Text block.
void readHUDArea(P_Scene* scene, P_Font* font, O_Script& script, const char* block, Duskfall_HUDDisplays::Area& area)
{
    const O_ScriptLock lock(script, block);
    // Stays 0 until the parser fills it, and a count of 0 or less leaves the area without lines.
    int maximumLines = 0;
    unsigned colour = 0;
    const O_Script::Variables variables[] = {
        {"YSpacing", &area.ySpacing, nullptr, O_Script::t_float},
        {"MaximumLines", &maximumLines, nullptr, O_Script::t_int},
        {"Color", &colour, nullptr, O_Script::t_hex},
        {},
    };
    script.parse(variables, "PrintSpecific", 0, true);
    const HUDVisibility visibility = readHUDVisibility(script);
    // The same Text block is read anew for every line, so MaximumLines 3 gives three separate
    // texts with equal settings. The colour from PrintSpecific is then set on each.
    for (int i = 0; i < maximumLines; ++i) {
        area.lines.push_back(readHUDText(scene, font, script, "Text", visibility));
        area.lines.back()->setColour(hudColour(colour));
    }
}

// A map of two pictures with its material, as the HUD's sprite windows share it.
void makeHUDMap(O_Script& script, const char* key, const char* name, const char* image, const char* alpha,
                std::unique_ptr<P_Map>& map, std::unique_ptr<P_Material>& material)
{
    // The caller's map is replaced only once the picture has loaded; a failure throws before
    // either output is touched.
    map = loadHUDResource(script, key, [&] { return std::make_unique<P_Map>(image, alpha); });
    map->setName(name);
    map->m_alpha = true;
    map->m_mapKind = 3;
    map->m_levelLimit = 1;
    // The name, the alpha flag and the other settings go in before validate(), and the material is
    // given the map only after that.
    map->validate();
    material = std::make_unique<P_Material>();
    material->init(1, 1);
    material->addTextureLayer(0, 0, P_Material::BLEND_VERTEX_TEXTURE_ALPHA, P_Material::FILTER_LINEAR_NONE,
                              P_Material::ADDRESS_CLAMP);
    // The material gets a bare pointer while the caller's unique_ptr keeps the map, so the map has
    // to stay alive as long as the material is used.
    material->setTexture(0, map.get());
    material->setAlphaSource(1);
    material->addShadingLayer(P_Material::SHADING_DIFFUSE_MULTIPLY, true);
    material->setDiffuseSource(1);
    material->enableLighting(false);
    material->enableSpecular(false);
    material->enableFogging(false);
    material->validate();
}

// The index picks one of several blocks with the same name, counted from 0. Windows made with the
// same material share it, and its ownership stays with the caller.
std::unique_ptr<Duskfall_HUDSpriteWindow> readHUDWindow(P_Scene* scene, P_Material* material, O_Script& script,
                                                        const char* block, int index, const HUDVisibility& visibility)
{
    const O_ScriptLock lock(script, block, index);
    return makeHUDSpriteWindow(scene, material, script, visibility.duration, visibility.fadeIn, visibility.fadeOut);
}
} // namespace

// Unpacks a colour written as RRGGBBAA, with red in the highest byte. The channels stay in the
// range 0 to 255 and are not scaled to 1: 0xFF800040 gives 255, 128, 0, 64.
G_FColor hudColour(unsigned rgba)
{
    return G_FColor(static_cast<float>((rgba >> 24) & 0xff), static_cast<float>((rgba >> 16) & 0xff),
                    static_cast<float>((rgba >> 8) & 0xff), static_cast<float>(rgba & 0xff));
}

// Reads the script in a fixed order: fonts first, then the displays using them, and the
// ActiveWeapon blocks before the check against the shared database. The locks are scoped by braces
// so that each block is closed before the next is opened. An exception part way through abandons
// the construction, and the members built so far are destroyed by the language's rules.
Duskfall_HUDDisplays::Duskfall_HUDDisplays(P_Scene* scene, const X_SharedDB* sharedDB, O_Script& script)
{
    // Each row gives a block's name with the least and the greatest number of times it may occur.
    // ConstantSprite alone may be missing, which is why the end of the constructor counts it
    // before reading it.
    static const O_Script::Blocks kBlocks[] = {
        {"Properties", 1, 1},
        {"Print", 1, 1},
        {"PrintTip", 1, 1},
        {"Health", 1, 1},
        {"Weapons", 1, 1},
        {"Inventory", 1, 1},
        {"Objectives", 1, 1},
        {"TimedMode", 1, 1},
        {"WeaponInventory", 1, 1},
        {"ConstantSprite", 0, 1},
        {"LookAt", 1, 1},
        {"SlowMotion", 1, 1},
        {},
    };
    script.blockCheck(kBlocks, true);

    {
        // The table below ties each row to a key by its index: 0 and 1 are the main font, 2 and 3
        // the inventory font, 4 to 7 the sounds. A new key needs a new row and must not shift
        // these.
        char names[8][kHUDDisplayNameCapacity] = {};
        constexpr unsigned n = kHUDDisplayNameCapacity;
        using S = O_Script;
        const O_Script::Variables variables[] = {
            {"Font", names[0], nullptr, S::t_string, n},
            {"FontAlpha", names[1], "", S::t_string, n},
            {"InventoryFont", names[2], nullptr, S::t_string, n},
            {"InventoryFontAlpha", names[3], "", S::t_string, n},
            {"SoundPrintTip", names[4], nullptr, S::t_string, n},
            {"SoundWeaponSelectionChanges", names[5], nullptr, S::t_string, n},
            {"SoundWeaponSelectionConfirmed", names[6], nullptr, S::t_string, n},
            {"SoundWeaponSelectionAborted", names[7], nullptr, S::t_string, n},
            {},
        };
        const O_ScriptLock lock(script, "Properties");
        // Reads the keys of the open block itself, unlike the other parse calls here, which name a
        // block inside it.
        script.parse(variables, true);
        font = loadHUDFont(script, "Font", names[0], names[1]);
        inventoryFont = loadHUDFont(script, "InventoryFont", names[2], names[3]);
        soundPrintTip = std::make_unique<X_AudioMessage_PlaySound>(kSoundCategory, names[4]);
        soundSelectionChanges = std::make_unique<X_AudioMessage_PlaySound>(kSoundCategory, names[5]);
        soundSelectionConfirmed = std::make_unique<X_AudioMessage_PlaySound>(kSoundCategory, names[6]);
        soundSelectionAborted = std::make_unique<X_AudioMessage_PlaySound>(kSoundCategory, names[7]);
    }
    // From here on texts take bare font pointers, so both fonts have to be loaded already.
    readHUDArea(scene, font.get(), script, "Print", print);
    readHUDArea(scene, font.get(), script, "PrintTip", tip);
    {
        const O_ScriptLock lock(script, "Health");
        const HUDVisibility visibility = readHUDVisibility(script);
        // The script value is read as an unsigned number and then reduced to a flag, so any value
        // other than 0 turns the inverse bar on.
        unsigned inverse = 0;
        const O_Script::Variables variables[] = {
            {"LowHealth", &lowHealth, nullptr, O_Script::t_float},
            {"ShowInverseHealth", &inverse, nullptr, O_Script::t_unsigned},
            {},
        };
        script.parse(variables, "HealthSpecific", 0, true);
        showInverseHealth = inverse != 0;
        // The band of health coming back stays as long as the bar, without fades of its own.
        regeneration = readHUDSprite(scene, script, "RegenerationSprite", {visibility.duration, 0.0f, 0.0f});
        health = readHUDSprite(scene, script, "Sprite", visibility);
        healthBackground = readHUDSprite(scene, script, "BackgroundSprite", visibility);
        regeneration->getSprite().setDrawPriority(kHUDRegenerationPriority);
        health->getSprite().setDrawPriority(kHUDBarPriority);
        healthBackground->getSprite().setDrawPriority(kHUDBarBackgroundPriority);
    }
    {
        const O_ScriptLock lock(script, "SlowMotion");
        const HUDVisibility visibility = readHUDVisibility(script);
        // The parser writes packed hex values, which hudColour splits afterwards; the colour
        // members cannot be parsed into directly.
        unsigned colours[3] = {};
        const O_Script::Variables variables[] = {
            {"ColorNormal", &colours[0], nullptr, O_Script::t_hex},
            {"ColorActive", &colours[1], nullptr, O_Script::t_hex},
            {"ColorUnavailable", &colours[2], nullptr, O_Script::t_hex},
            {},
        };
        script.parse(variables, "SlowMotionSpecific", 0, true);
        slowMotionNormal = hudColour(colours[0]);
        slowMotionActive = hudColour(colours[1]);
        slowMotionUnavailable = hudColour(colours[2]);
        // Bar and background both ask for vertex colour, since both change between the normal,
        // active and unavailable colours while the game runs.
        slowMotion = readHUDSprite(scene, script, "Sprite", visibility, true);
        slowMotionBackground = readHUDSprite(scene, script, "BackgroundSprite", visibility, true);
        slowMotion->getSprite().setDrawPriority(kHUDBarPriority);
        slowMotionBackground->getSprite().setDrawPriority(kHUDBarBackgroundPriority);
    }
    {
        const O_ScriptLock lock(script, "Weapons");
        const HUDVisibility visibility = readHUDVisibility(script);
        ammoInPocket = readHUDText(scene, font.get(), script, "AmmoInPocketText", visibility);
        ammoInClips = readHUDText(scene, font.get(), script, "AmmoInClipsText", visibility);
        {
            const O_ScriptLock overlayLock(script, "Overlay");
            char image[kHUDDisplayNameCapacity] = {};
            char alpha[kHUDDisplayNameCapacity] = {};
            const O_Script::Variables variables[] = {
                {"Filename", image, nullptr, O_Script::t_string, kHUDDisplayNameCapacity},
                {"AlphaFilename", alpha, nullptr, O_Script::t_string, kHUDDisplayNameCapacity},
                {},
            };
            script.parse(variables, "Image", 0, true);
            // Has to come before the windows, which are handed the material made here.
            makeHUDMap(script, "Filename", "Overlay", image, alpha, overlayMap, overlayMaterial);
            // The count is taken inside Overlay, so only the windows of that block are read. They
            // all use the one overlay material.
            for (int i = 0; i < script.count("SpriteWindow"); ++i) {
                overlay.push_back(readHUDWindow(scene, overlayMaterial.get(), script, "SpriteWindow", i, visibility));
                overlay.back()->getSprite().setDrawPriority(kHUDOverlayPriority);
            }
        }
        {
            const O_ScriptLock painkillerLock(script, "Painkiller");
            painkillerAmount = readHUDText(scene, font.get(), script, "AmountText", visibility);
            painkiller = readHUDSprite(scene, script, "Sprite", visibility);
        }
        for (int i = 0; i < script.count("ActiveWeapon"); ++i) {
            const O_ScriptLock weaponLock(script, "ActiveWeapon", i);
            unsigned id = 0;
            // Built as a local and moved into the table last, so an entry whose sprite fails to
            // load is never stored.
            ActiveWeapon entry;
            char unlimited[kHUDDisplayNameCapacity] = {};
            const O_Script::Variables variables[] = {
                {"ID", &id, nullptr, O_Script::t_unsigned},
                {"LowAmmunition", &entry.lowAmmunition, nullptr, O_Script::t_unsigned},
                {"UnlimitedAmmoText", unlimited, nullptr, O_Script::t_string, kHUDDisplayNameCapacity},
                {},
            };
            script.parse(variables, "WeaponSpecific", 0, true);
            entry.unlimitedAmmoText = unlimited;
            entry.sprite = readHUDSprite(scene, script, "Sprite", visibility);
            // A second ActiveWeapon block with the same ID replaces the first one.
            activeWeapons[static_cast<int>(id)] = std::move(entry);
        }
    }
    {
        const O_ScriptLock lock(script, "Inventory");
        const HUDVisibility visibility = readHUDVisibility(script);
        // The loop runs to the size of the member array but takes its names from this list, so the
        // list needs at least as many names as there are slots. The same holds for the objectives
        // below.
        const char* const blocks[] = {"Slot0", "Slot1", "Slot2", "PauseSlot"};
        for (std::size_t i = 0; i < inventory.size(); ++i) {
            inventory[i] = readHUDText(scene, inventoryFont.get(), script, blocks[i], visibility);
        }
    }
    {
        const O_ScriptLock lock(script, "Objectives");
        const HUDVisibility visibility = readHUDVisibility(script);
        const char* const blocks[] = {"Slot0", "Slot1", "Slot2"};
        for (std::size_t i = 0; i < objectives.size(); ++i) {
            objectives[i] = readHUDText(scene, inventoryFont.get(), script, blocks[i], visibility);
        }
    }
    {
        const O_ScriptLock lock(script, "TimedMode");
        char format[kHUDDisplayNameCapacity] = {};
        char timeOut[kHUDDisplayNameCapacity] = {};
        const O_Script::Variables variables[] = {
            {"TimeLeftFormatString", format, nullptr, O_Script::t_string, kHUDDisplayNameCapacity},
            {"TimeOutHUDText", timeOut, nullptr, O_Script::t_string, kHUDDisplayNameCapacity},
            {},
        };
        script.parse(variables, "TimedModeSpecific", 0, true);
        {
            // The parse above entered this block by name and left it again. It is opened once more
            // so that a refused format is reported with the block that holds it.
            const O_ScriptLock specific(script, "TimedModeSpecific");
            checkHUDTimeLeftFormat(script, format);
        }
        // Stored only after the check, so the format kept for the clock is known to take exactly
        // three ints.
        timeLeftFormat = format;
        timeOutText = timeOut;
        // The clock does not read a Visibility block: its duration of 5 and both fades of 0.2 are
        // fixed here.
        timeLeft = readHUDText(scene, font.get(), script, "TimeLeftText", {5.0f, 0.2f, 0.2f});
    }
    // Waits until all the ActiveWeapon blocks are in, because only then is the first entry
    // settled. Without entries begin() must not be dereferenced, and the shown weapon keeps its
    // initial value.
    if (!activeWeapons.empty()) {
        shownWeaponID = activeWeapons.begin()->first;
        shownWeapon = &activeWeapons.begin()->second;
    }
    // Without a database or its weapon container the check is skipped. It works one way only: each
    // weapon of the database needs an ActiveWeapon block, but a block for an ID the database lacks
    // is accepted.
    if (sharedDB && sharedDB->getWeapons()) {
        const X_SharedDBWeaponContainer& weapons = *sharedDB->getWeapons();
        for (int i = 0; i < weapons.getCount(); ++i) {
            const int id = weapons.getItem(i)->getWeaponID();
            if (activeWeapons.find(id) == activeWeapons.end()) {
                O_Exception::raise<Duskfall_HUDModeException_MissingHUDWeapon>(
                    "Duskfall_HUDMode: No [ActiveWeapon] for weaponID %d defined in HUD", id);
            }
        }
    }
    {
        const O_ScriptLock lock(script, "WeaponInventory");
        const HUDVisibility visibility = readHUDVisibility(script);
        // The key is read as three floats, so the buffer must hold three even though only the
        // first two are kept.
        float offset[3] = {};
        unsigned colours[3] = {};
        char image[kHUDDisplayNameCapacity] = {};
        char alpha[kHUDDisplayNameCapacity] = {};
        const O_Script::Variables variables[] = {
            {"OffsetInsideSlot", offset, nullptr, O_Script::t_float3},
            {"ColorNormal", &colours[0], nullptr, O_Script::t_hex},
            {"ColorSelected", &colours[1], nullptr, O_Script::t_hex},
            {"ColorOutOfAmmo", &colours[2], nullptr, O_Script::t_hex},
            {"CombinationMap", image, nullptr, O_Script::t_string, kHUDDisplayNameCapacity},
            {"CombinationMapAlpha", alpha, nullptr, O_Script::t_string, kHUDDisplayNameCapacity},
            {},
        };
        script.parse(variables, "Properties", 0, true);
        offsetInsideSlot[0] = offset[0];
        offsetInsideSlot[1] = offset[1];
        inventoryNormal = hudColour(colours[0]);
        inventorySelected = hudColour(colours[1]);
        inventoryOutOfAmmo = hudColour(colours[2]);
        {
            // Opened again for the error message alone: a combination map that fails to load is
            // then reported under Properties, where its key stands.
            const O_ScriptLock properties(script, "Properties");
            makeHUDMap(script, "CombinationMap", "Weapon inventory", image, alpha, inventoryMap, inventoryMaterial);
        }
        // The frames, the slot numbers and the weapon windows all share this one material, and so
        // one picture.
        P_Material* material = inventoryMaterial.get();
        for (int i = 0; i < script.count("FrameSpriteWindow"); ++i) {
            frames.push_back(readHUDWindow(scene, material, script, "FrameSpriteWindow", i, visibility));
        }
        for (int i = 0; i < script.count("Slot"); ++i) {
            // While this lock is open, the counts and reads below see only the current slot. Two
            // Slot blocks with two and one SlotWeapon give slots of two weapons and one weapon.
            const O_ScriptLock slotLock(script, "Slot", i);
            Slot slot;
            slot.number = readHUDWindow(scene, material, script, "SlotNumberSpriteWindow", 0, visibility);
            for (int w = 0; w < script.count("SlotWeapon"); ++w) {
                const O_ScriptLock weaponLock(script, "SlotWeapon", w);
                unsigned id = 0;
                const O_Script::Variables idVariables[] = {
                    {"ID", &id, nullptr, O_Script::t_unsigned},
                    {},
                };
                script.parse(idVariables, "WeaponSpecific", 0, true);
                SlotWeapon weapon;
                weapon.weaponID = static_cast<int>(id);
                weapon.window = readHUDWindow(scene, material, script, "SpriteWindow", 0, visibility);
                // Slots and weapons keep the order of their blocks in the script. Both are moved
                // in, as they own their windows.
                slot.weapons.push_back(std::move(weapon));
            }
            slots.push_back(std::move(slot));
        }
    }
    {
        const O_ScriptLock lock(script, "LookAt");
        // The visibility is read as an argument, before readHUDSprite opens Sprite, so it comes
        // from LookAt and not from the sprite's own block.
        lookAt = readHUDSprite(scene, script, "Sprite", readHUDVisibility(script));
    }
    // Without the block the sprite is never made, so its users have to allow for a null pointer.
    // No lock is needed here, because readHUDSprite opens the block itself.
    if (script.count("ConstantSprite") > 0) {
        constantSprite = readHUDSprite(scene, script, "ConstantSprite", {1.0f, 0.1f, 0.1f});
    }
}

// Members are destroyed in the reverse of their declaration order, which decides whether the texts
// and windows go before the fonts and materials they were given as bare pointers. Keep that in
// mind when moving members.
Duskfall_HUDDisplays::~Duskfall_HUDDisplays() = default;
