#pragma once

// Everything about save games that is not game state: where the save files live, how a slot becomes a file
// name, the header of a save file (save version, description, thumbnail), the slot list the menus show, the
// last saved game kept in the profile, and the HUD texts after saving and loading. The game state itself is
// written and read by the game mode, the graphic-novel mode and the HUD, in that order after the header, into
// the same memory file. A save file is written whole beside the target and renamed over it, so a failed or
// interrupted save leaves the previous one loadable. What the menus show of a file (whether it is a save, its
// description and thumbnail) is read from its header alone, and the slot list keeps it until the folder is looked at
// again: the menus ask every frame. Main thread only.

#include "O_Exception.h"
#include "O_String.h"
#include "Win32_ProfileStore.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Duskfall_GameModeInterface;
class Duskfall_SaveGameConfig;
class G_Image;
class O_MemoryFile;
class P_Map;
class P_Material;
class X_GraphicNovelMode;
class X_HUDMode;
class X_SharedDBStringTable;

class Duskfall_SaveGameInterfaceException : public O_Exception
{
};
class Duskfall_SaveGameInterfaceException_OldVersion final : public Duskfall_SaveGameInterfaceException
{
};
// A header chunk larger than a header can be, or a header whose thumbnail claims more bytes than the file holds, is
// no picture or is larger than the settings' thumbnail; or a file whose top-level chunk headers do not add up to its
// length, or that is larger than any save.
class Duskfall_SaveGameInterfaceException_BrokenHeader final : public Duskfall_SaveGameInterfaceException
{
};

class Duskfall_SaveGameInterface
{
public:
    static constexpr int kSaveVersion = 48;
    static constexpr int kLastSavedGame = -1;
    // The most bytes the chunks behind a save's header chunk may hold, checked before a file is read whole. A save of
    // the docks, the largest level there is, is 77,565 bytes: its header chunk with the 128 x 96 thumbnail (49,152
    // bytes of pixels) and some 28 KiB of states: the level's characters with their inputs and weapons, its objects,
    // projectiles and decals (their pools bounded by the level's counts), the cameras, the graphic novel and the HUD,
    // each from a few dozen bytes to a few KiB. 64 MiB holds the states of a level with two thousand times the docks'
    // things; a file larger is no save this game wrote, and reading it whole would cost its size in memory.
    static constexpr unsigned long long kMaxStateBytes = 64ull << 20;

    // One slot of the menu's list: the file, its description and its thumbnail as an engine texture.
    class SlotEntry
    {
    public:
        // A thumbnail larger than width x height (the settings' size) is refused as broken.
        SlotEntry(std::os fileName, unsigned thumbnailWidth, unsigned thumbnailHeight);
        ~SlotEntry();
        SlotEntry(const SlotEntry&) = delete;
        SlotEntry& operator=(const SlotEntry&) = delete;

        // Reads the file's header chunk again, and nothing after it. A file that cannot be read, or whose header is
        // broken, leaves the entry without a thumbnail, with the description when that much could be read.
        void refresh();

        const std::os& getFileName() const { return m_fileName; }
        // Followed by " (old)" for a file of another save version.
        const std::os& getDescription() const { return m_description; }
        // The part of the texture the thumbnail covers, 0 to 1; both 0 without a thumbnail.
        float getHorizontalScale() const { return m_horizontalScale; }
        float getVerticalScale() const { return m_verticalScale; }
        P_Material* getThumbnailMaterial() const { return m_material.get(); }
        P_Map* getThumbnailMap() const { return m_map.get(); }

    private:
        void showThumbnail(const G_Image& thumbnail);

        std::os m_fileName;
        unsigned m_thumbnailWidth;
        unsigned m_thumbnailHeight;
        std::os m_description;
        float m_horizontalScale = 0.0f;
        float m_verticalScale = 0.0f;
        std::unique_ptr<P_Map> m_map;
        std::unique_ptr<P_Material> m_material;
    };

    Duskfall_SaveGameInterface();
    virtual ~Duskfall_SaveGameInterface();
    Duskfall_SaveGameInterface(const Duskfall_SaveGameInterface&) = delete;
    Duskfall_SaveGameInterface& operator=(const Duskfall_SaveGameInterface&) = delete;

    // Everything is observed and must outlive the interface (or its deinit). Throws
    // O_MemoryException_Allocation.
    void init(const Duskfall_SaveGameConfig* settings, const X_SharedDBStringTable* stringTable,
              Duskfall_GameModeInterface* gameMode, X_GraphicNovelMode* graphicNovelMode, X_HUDMode* hudMode);
    void deinit();
    bool isInitialised() const { return m_initialised; }

    // Writes the slot's file; false when the file could not be written (the HUD says so, and names a folder that
    // stands in a file's place; the previous file stays, no save is used up and the last saved game stays what it
    // was). A quick save first copies the previous quick save to the backup slot and is refused the same way when
    // that copy cannot be written, so that the previous quick save is never lost; a quick-save file that fails
    // checkFileLength is no save to keep: it is not copied, the backup slot keeps what it holds, and the new quick
    // save replaces it. A silent save reports no loading phases and shows no success text. The game state's own
    // failures throw, after the same undoing.
    bool save(int slot, const std::os& levelName, bool silent);
    // kLastSavedGame loads the last saved game. Throws the memory file's exceptions for a file that cannot be
    // read, Duskfall_SaveGameInterfaceException_BrokenHeader for a file that fails checkFileLength (before its body
    // is read), a header chunk too large or a thumbnail that does not fit,
    // Duskfall_SaveGameInterfaceException_OldVersion for another save version and the states' own exceptions for a
    // broken state, each naming the file. A refused file leaves the running game (if a level runs) as it was, read back
    // from memory, or no level where none ran, and the last saved game as it was; "loaded" is shown only once all was
    // read.
    void loadSlot(int slot);
    void loadFile(const std::os& fileName);
    // The file loadSlot reads for the slot.
    std::os getLoadFileName(int slot) const;

    // A readable file named "*.dfs" (any case) whose first chunk is a save header; only the chunk's own header is
    // read. Never throws, shows nothing.
    static bool isSaveGameFile(const std::os& fileName);
    // The largest save file: the largest header chunk the settings' thumbnail allows, then kMaxStateBytes.
    unsigned long long getMaxSaveFileBytes() const;
    // Whether the file may be read whole: no larger than getMaxSaveFileBytes, and its top-level chunks, walked by
    // their 12-byte headers in one buffered pass (a body longer than the buffer is stepped over, never read), fill it
    // exactly. A load and the quick save's backup ask this first. Throws O_FileException_* for a file that cannot be
    // read and Duskfall_SaveGameInterfaceException_BrokenHeader for one that fails, naming the file and what is wrong.
    void checkFileLength(const std::os& fileName) const;
    bool slotExists(int slot) const;
    // Answered from the file once, then again after lookAtSaveFolder, a save or a change of the last saved game.
    bool hasLastSavedGame() const;
    // As isSaveGameFile, but the HUD shows SaveGameNotFoundHUDText when it answers false, and says so when a folder
    // stands in the file's place; a file named is reported on standard error with what is wrong with it, as a refused
    // load is.
    bool checkSaveFile(const std::os& fileName);
    bool checkSlot(int slot);
    // False, with the reason on the HUD, while the game cannot save now or no saves are left (except with the
    // option "developer").
    bool canSave(int slot);

    // A load the menu asks for is refused on the menu's page: the menu marks its request, and the game mode
    // hands the reason of a refusal back for the menu to show once it is up again (taken once).
    // What the menu shows of the refusal: what the player reads first, then where in the file it was found, kept
    // apart so that the menu's foot can let the second give way before the first.
    struct LoadRefusal
    {
        std::os what;  // describeRefusal without the chain
        std::os where; // " - in " and the chunks, what the chain adds; empty without any
    };
    void setLoadAskedByMenu(bool asked) { m_loadAskedByMenu = asked; }
    bool isLoadAskedByMenu() const { return m_loadAskedByMenu; }
    void setLoadRefusal(LoadRefusal why) { m_loadRefusal = std::move(why); }
    LoadRefusal takeLoadRefusal();
    // The text with the save folder taken off the file names in it: what the player reads.
    std::os withoutSaveFolder(const char* text) const;
    // What the player reads of a refused load of the file: the file and what is wrong first ("savegame007.dfs cannot
    // be loaded: " and the refusal's cause, the file not named again), then, withChain, " - in " and the chunks the
    // cause was found in, for the place it is shown to cut where it has no room. The save folder is taken off.
    std::os describeRefusal(const std::os& fileName, const O_Exception& refusal, bool withChain) const;
    LoadRefusal describeLoadRefusal(const std::os& fileName, const O_Exception& refusal) const;
    // Writes the whole reason of a refused load of the file to standard error through the base library's output,
    // with the developer option or without: the refusal's text, the file and the chunks it was found in first and
    // what is wrong last (the file put before it where the text does not name it, the cause after it where the text
    // was cut before it). Once a refusal; the menu's page or the HUD show the player's part of it.
    void reportRefusal(const std::os& fileName, const O_Exception& refusal) const;

    void clearLastSavedGame();
    const std::os& getLastSavedGame() const { return m_lastSavedGame; }
    // The next save stores the image, scaled to the thumbnail's size.
    void storeThumbnail(const G_Image& image);

    static int getAutoSaveSlot() { return 0; }
    static int getQuickSaveSlot() { return 1; }
    static int getQuickSaveBackupSlot() { return 2; }
    // The slots of the menu's save lines, which the menu hands over once it is built; with the three above they
    // are every slot a save may be written to (getSaveSlots, ascending).
    void setMenuSlots(std::vector<int> slots);
    std::vector<int> getSaveSlots() const;

    // Null when the slot's file is no save file. What a slot holds is read once and kept, refreshed after each save
    // to the slot and by lookAtSaveFolder.
    SlotEntry* getSlotEntry(int slot);
    // What the menu shows of the slot's save: its description, "" without one. The backup slot holds the quick save
    // before the last, whose description begins as the quick save's does: it shows the string table's
    // "PreviousQuickSaveGameDescriptionPrefix" in place of the quick-save prefix, so that the two read apart even
    // when made in one minute. A string table without either text leaves the description as it is.
    std::os getSlotDescription(int slot);
    // The menus call this when they show a page: the slots whose files changed since they were read (written,
    // replaced, removed) are read again when next asked, and the last saved game is probed again.
    void lookAtSaveFolder();

    const std::os& getSaveFolder() const { return m_saveFolder; }
    // The documents folder a user-dirs.dirs text names (its XDG_DOCUMENTS_DIR line, "$HOME" standing for home);
    // none when it names no absolute folder.
    static std::optional<std::string> documentsFolderOf(std::string_view userDirs, std::string_view home);
    std::os getSlotFileName(int slot) const;

private:
    // The states of the running level's game, the graphic novel and the HUD, written silently into memory and
    // positioned at the start; null without a running level or when they cannot be written.
    std::unique_ptr<O_MemoryFile> runningGame();
    // The three modes read their states from the file, reporting the loading phases when asked.
    void readStates(O_MemoryFile& file, bool phases);
    std::os makeDescription(int slot, const std::os& levelName) const;
    // failed receives the name of the file that could not be written.
    bool writeFile(O_MemoryFile& file, const std::os& fileName, std::os& failed);
    // False when the previous quick save could not be copied to the backup slot; true also without one, and for a
    // quick-save file that fails checkFileLength.
    bool copyQuickSaveToBackup(std::os& failed);
    // The HUD's line that names a folder standing in the file's place; nothing for anything else.
    void showFolderInPlace(const std::os& fileName);
    void showSaveResult();
    void setLastSavedGame(std::os fileName);
    void writeLastSavedGame() const;
    // After this interface wrote the slot's file: a listed save reads its header again, any other slot is looked at
    // when next asked.
    void slotWritten(int slot);

    // What the slot list knows of a slot's file: the version of the file it read and the entry, null when the file
    // was no save.
    struct ListedSlot
    {
        Win32_ProfileStore::Stamp stamp;
        std::unique_ptr<SlotEntry> entry;
    };
    ListedSlot lookAtSlot(int slot) const;
    // False when the slot's file changed and is no longer the save that was listed; a save that changed is read
    // again.
    bool isStillListed(int slot, ListedSlot& listed) const;
    static Win32_ProfileStore::Stamp stampOf(const std::os& fileName);

    bool m_initialised = false;
    const Duskfall_SaveGameConfig* m_settings = nullptr;
    Duskfall_GameModeInterface* m_gameMode = nullptr;
    X_GraphicNovelMode* m_graphicNovelMode = nullptr;
    X_HUDMode* m_hudMode = nullptr;
    std::unique_ptr<G_Image> m_thumbnail;
    std::map<int, ListedSlot> m_slots;
    std::os m_lastSavedGame;
    // hasLastSavedGame's answer, kept because the menu asks every frame; none until it is asked again.
    mutable std::optional<bool> m_lastSavedGameIsSave;
    const X_SharedDBStringTable* m_stringTable = nullptr;
    std::os m_saveFolder;
    std::vector<int> m_menuSlots;
    bool m_loadAskedByMenu = false;
    LoadRefusal m_loadRefusal;
};
