#pragma once

// The items one character wears: its skin's "item" blocks, each worn by the chance the block gives, drawn once
// when the set is made. While the character is in the scene (attached) each item holds its mesh from the
// skin-item factory and follows its bone every frame. Owned by the character. Main thread only.

#include "runtime/X_LevelRuntimeObjectBase.h"

#include "O_Exception.h"

#include <memory>
#include <vector>

class O_MemoryFile;
class X_Character;
class X_LevelRuntimeRoomContainer;
class X_SharedDBSkin;
class X_SkinItem;
class X_SkinItemFactory;
class X_TimeUpdate;

class X_SkinItemSetException : public O_Exception
{
};
// A saved item placed by an "item" block the skin does not have.
class X_SkinItemSetException_UnknownAttachment final : public X_SkinItemSetException
{
};

class X_SkinItemSet
{
public:
    using M43 = X_LevelRuntimeObjectBase::M43;
    static constexpr unsigned kChunk = 0;
    static constexpr unsigned kChunkVersion = 1;

    // The skin and the factory are observed and outlive the set. Throws what making an item throws, with no item
    // kept.
    X_SkinItemSet(const X_SharedDBSkin* skin, X_SkinItemFactory* factory);
    ~X_SkinItemSet();
    X_SkinItemSet(const X_SkinItemSet&) = delete;
    X_SkinItemSet& operator=(const X_SkinItemSet&) = delete;

    // deinit, then one item for every "item" block whose probability is at least a random number from 0 to 1.
    void init(const X_SharedDBSkin* skin, X_SkinItemFactory* factory);
    void deinit();

    // The character entered the scene (observed until detach): every item takes its mesh and its placement on
    // the bone from its block.
    void attach(X_Character* owner);
    // The character left it: the meshes go back to the factory.
    void detach();
    bool isAttached() const { return m_owner != nullptr; }
    X_Character* getOwner() const { return m_owner; }

    // The frame, while attached: every item follows its bone. A bone the owner's skeleton lacks is told once
    // through the debug dump, and the item stays where it was.
    void update(const X_TimeUpdate& timeUpdate);
    // The character's own transform: the items carry their effects along.
    void transformBy(const M43& transform);
    // An item was drawn, started a sound or ran an effect in the previous frame.
    bool hasRecentEffects() const;

    int getItemCount() const { return static_cast<int>(m_items.size()); }
    X_SkinItem& getItem(int i) const { return *m_items[static_cast<std::size_t>(i)]; }

    // Chunk 0, version 1: the item count, each item's "item" block, each item's chunk. load replaces the items
    // with the stored ones, placed at the owner and attached again; it reads and checks the whole chunk first
    // and throws O_MemoryFileException_* (naming the file, the byte and the version, or an item's number outside its
    // range and its byte) or X_SkinItemSetException_UnknownAttachment (naming the file and the skin), changing
    // nothing.
    void save(O_MemoryFile& file);
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms);

private:
    std::unique_ptr<X_SkinItem> makeItem(int attachmentIndex) const;

    std::vector<std::unique_ptr<X_SkinItem>> m_items; // in attachment order
    const X_SharedDBSkin* m_skin = nullptr;
    X_SkinItemFactory* m_factory = nullptr;
    X_Character* m_owner = nullptr;
    bool m_initialised = false;
};
