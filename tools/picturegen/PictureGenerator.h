#pragma once

// The sample pictures of the loading screens (the "loadingscreen" block's three and the "savegame" block's save
// screen), the two progress-bar images with their alpha images and the character shadows, at the names
// globalconfig.txt gives; and the pictures the shared database's scripts name: each level's loading screen, the
// decals' and the materials' detail textures; the console's scroll bar; the graphic novel's buttons, cursor and
// background; and the menu's pictures.

#include "G_Image.h"

#include <filesystem>

namespace picturegen {

// A full-screen picture, 640 x 480: a vertical gradient of the tint with a faint grid.
G_Image makeScreen(int red, int green, int blue);
// A bar image and its alpha image, width x height; the alpha fades out at both ends.
G_Image makeBar(int width, int height, int red, int green, int blue);
G_Image makeBarAlpha(int width, int height);

// Reads the blocks from the settings file and writes every picture it names below the data folder, with the
// character block's shadow pictures when it has that block (a name is taken relative to the folder, with '\' as a
// separator; a name that would leave it is skipped with a warning).
// Returns the number of files written. Throws the base and graphics libraries' exceptions.
int generate(const std::filesystem::path& globalConfig, const std::filesystem::path& dataFolder);
// Reads Levels/Levels.txt, Decals/Decals.txt and Materials.txt of the source shared database and writes each
// level's "LoadingScreen" into its "Directory" and each decal texture's "Filename" and "AlphaFilename", below the
// same folders of the target, and each material's detail textures below the target's parent, the data folder.
// Returns the number of files written; throws as generate does.
int generateSharedDBPictures(const std::filesystem::path& sourceSharedDB, const std::filesystem::path& targetSharedDB);
// Reads the "general" block of the console's console.txt and writes the scroll bar's handle and background (and
// their alpha pictures where named) below the console's folder of the target. Returns the number of files
// written; throws as generate does.
int generateConsolePictures(const std::filesystem::path& consoleScript, const std::filesystem::path& consoleFolder);
// Reads the graphic novel's GraphicNovel.txt and writes every picture it names below the novel's folder of the
// target: the indicator buttons' four looks and their alpha pictures (a tint per look), the cursor with its alpha
// picture and the background bar. Returns the number of files written; throws as generate does.
int generateGraphicNovelPictures(const std::filesystem::path& novelScript, const std::filesystem::path& novelFolder);

// Reads menu.txt and writes the pictures of its General block (cursor, slider, field, binding and toggle pictures
// with their alpha pictures) and every page's own background below the menu's folder of the target. Returns the
// number of files written; throws as generate does.
int generateMenuPictures(const std::filesystem::path& menuScript, const std::filesystem::path& menuFolder);

// Reads the HUD's hud.txt and writes every picture its blocks name (Filename, AlphaFilename, CombinationMap and
// CombinationMapAlpha at any depth) below the HUD's folder of the target: a tinted bar for a picture, a bar's alpha
// for an alpha picture. Over those: the Overlay's picture and alpha, a scope (see-through in the middle, black
// beyond its rim) the size of its first window; the look-at marker's ring with its own alpha; and an opaque alpha
// for the active weapons' and the painkillers' icons. With the shared database's weapons folder, the sample weapons
// it knows by name (the pistol, the shotgun, the painkillers) get pictures of their own: the active-weapon pictures,
// and the weapon-selection panel's map with each weapon's picture and each slot's key, where hud.txt's windows cut
// them out. Returns the number of files named; throws as generate does.
int generateHUDPictures(const std::filesystem::path& hudScript, const std::filesystem::path& hudFolder,
                        const std::filesystem::path& weaponsFolder = {});

} // namespace picturegen
