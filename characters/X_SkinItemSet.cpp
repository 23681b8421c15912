/*
 * Draws the items a character wears from the blocks of its skin and keeps them hanging from the
 * owner's bones. init rolls the dice once and makes the items without meshes; attach borrows a
 * mesh for each from the factory and sets its offset, update moves it with its bone, and detach
 * gives the meshes back. The items stay when the character leaves the scene, so a later attach
 * shows the same ones. load swaps the whole selection for a stored one, which is why it detaches,
 * rebuilds and attaches again in that order.
 */
#include "characters/X_SkinItemSet.h"

#include "characters/X_Character.h"
#include "characters/X_SkinItem.h"
#include "characters/X_SkinItemFactory.h"

#include "messages/X_Dump.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSkinItem.h"

#include "kf2/KF_Exception.h"

#include "M_Matrix3Template.h"
#include "O_ChunkVersions.h"
#include "O_MemoryFile.h"
#include "O_Random.h"
#include "O_String.h"

#include <algorithm>

namespace {
// The blocks give their angles in degrees.
constexpr float kRadiansPerDegree = 0.017453292f;
} // namespace

X_SkinItemSet::X_SkinItemSet(const X_SharedDBSkin* skin, X_SkinItemFactory* factory)
{
    init(skin, factory);
}

X_SkinItemSet::~X_SkinItemSet()
{
    deinit();
}

// Two indices meet here: attachmentIndex counts the skin's own item blocks, skinItemIndex the
// items of the factory's container. The block's name links them. The item gets no mesh yet; attach
// does that.
std::unique_ptr<X_SkinItem> X_SkinItemSet::makeItem(int attachmentIndex) const
{
    const std::os& name = m_skin->getItem(attachmentIndex)->getName();
    int skinItemIndex = 0;
    if (!m_factory->getSkinItems()->findIndex(name, skinItemIndex)) {
        O_Exception::raise<X_SkinItemSetException_UnknownAttachment>(
            "%s: skin item \"%s\" of item block %d is not in the database", o_printable(m_skin->getFullPath()).c_str(),
            o_printable(name).c_str(), attachmentIndex);
    }
    return std::make_unique<X_SkinItem>(skinItemIndex, attachmentIndex, m_factory);
}

void X_SkinItemSet::init(const X_SharedDBSkin* skin, X_SkinItemFactory* factory)
{
    deinit();
    try {
        // Set before anything can throw, because deinit returns at once while it is false and the
        // catch below relies on deinit to undo a half-made set.
        m_initialised = true;
        m_skin = skin;
        m_factory = factory;
        // One draw per block, so the blocks are independent: a block of 0.25 is worn on a draw of
        // 0.2 and left out on 0.3.
        for (int i = 0; i < skin->getItemCount(); ++i) {
            // Probability 1 is always worn, 0 only when the draw is exactly 0.
            if (skin->getItem(i)->getProbability() >= O_Random::unit()) {
                m_items.push_back(makeItem(i));
            }
        }
    } catch (...) {
        deinit();
        throw;
    }
}

void X_SkinItemSet::deinit()
{
    if (!m_initialised) {
        return;
    }
    // Must come before the items and the factory pointer go: the meshes are handed back through
    // both.
    detach();
    m_items.clear();
    m_skin = nullptr;
    m_factory = nullptr;
    m_owner = nullptr;
    m_initialised = false;
}

// Expects items without meshes, since setMesh here would replace a lent mesh that then never
// returns to the factory. load detaches first for that reason.
void X_SkinItemSet::attach(X_Character* owner)
{
    m_owner = owner;
    for (const std::unique_ptr<X_SkinItem>& item : m_items) {
        item->setMesh(m_factory->getMesh(item->getSkinItemIndex()));
        const X_SharedDBSkinItemAttachment& block = *m_skin->getItem(item->getAttachmentIndex());
        const M_Vector3Template<float>& angles = block.getRotation();
        M_Matrix3Template<float> rotation;
        rotation.setFromEulerAngles(angles.x * kRadiansPerDegree, angles.y * kRadiansPerDegree,
                                    angles.z * kRadiansPerDegree, 0);
        // The fixed placement relative to the bone, from angles in degrees turned to radians: 90
        // becomes about 1.5708. update supplies only the bone's part.
        item->setAttachmentOffset(M43(rotation, block.getOffset()));
    }
}

void X_SkinItemSet::detach()
{
    for (const std::unique_ptr<X_SkinItem>& item : m_items) {
        // An item may have no mesh, when the set was not attached or attach threw halfway, so this
        // can be called at any time and twice in a row.
        if (item->getMesh()) {
            m_factory->releaseMesh(item->getSkinItemIndex(), item->getMesh());
            item->setMesh(nullptr);
        }
    }
    m_owner = nullptr;
}

void X_SkinItemSet::update(const X_TimeUpdate& timeUpdate)
{
    if (!m_owner) {
        return;
    }
    for (const std::unique_ptr<X_SkinItem>& item : m_items) {
        const std::os& bone = m_skin->getItem(item->getAttachmentIndex())->getAttachBone();
        try {
            M43 transform;
            m_owner->getBoneTransform(bone.c_str(), transform, false);
            item->setBoneTransform(transform);
        } catch (KF2::KF_Exception_BoneNotFound* e) {
            // A skin changed under its character: the item hangs where it was rather than failing the frame.
            if (!item->isMissingBoneReported()) {
                X_Dump::printf(
                    "X_SkinItemSet: %s: item \"%s\" keeps its place: %s\n", o_printable(m_skin->getName()).c_str(),
                    o_printable(m_skin->getItem(item->getAttachmentIndex())->getName()).c_str(), e->getErrorMessage());
                item->setMissingBoneReported();
            }
        }
        // Outside the try, so an item whose bone is missing still runs its update, with the last
        // bone transform it was given.
        item->update(timeUpdate, *m_owner);
    }
}

void X_SkinItemSet::transformBy(const M43& transform)
{
    for (const std::unique_ptr<X_SkinItem>& item : m_items) {
        item->transformBy(transform);
    }
}

// One sign on one item is enough. In frame 100 the items are asked about frame 99.
bool X_SkinItemSet::hasRecentEffects() const
{
    const int previousFrame = getGameFrameNumber() - 1;
    return std::any_of(m_items.begin(), m_items.end(), [previousFrame](const std::unique_ptr<X_SkinItem>& item) {
        return item->getLastRenderedFrame() == previousFrame || !item->noSoundSeenLastFrame() || !item->isIdle();
    });
}

// All block indices come before the item chunks, so load knows the count and can check every index
// before it reads an item.
void X_SkinItemSet::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    file << static_cast<int>(m_items.size());
    for (const std::unique_ptr<X_SkinItem>& item : m_items) {
        file << item->getAttachmentIndex();
    }
    for (const std::unique_ptr<X_SkinItem>& item : m_items) {
        item->save(file);
    }
    file.closeChunk();
}

void X_SkinItemSet::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms)
{
    // Taken before the chunk is opened, so the error below names the byte where the chunk starts.
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::only(kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, kChunk, "skin-item set chunk");
    std::vector<int> attachments;
    std::vector<X_SkinItem::Record> records;
    try {
        // Each item: its block's index and a chunk of at least a header.
        const unsigned count = file.readCount(16, "skin items");
        attachments.resize(count);
        for (int& attachment : attachments) {
            file >> attachment;
            if (attachment < 0 || attachment >= m_skin->getItemCount()) {
                O_Exception::raise<X_SkinItemSetException_UnknownAttachment>(
                    "%s: a saved skin item hangs from item block %d of skin \"%s\", which has %d", file.getFilename(),
                    attachment, o_printable(m_skin->getName()).c_str(), m_skin->getItemCount());
            }
        }
        // The records are only read here, not applied: a chunk that cannot be read throws while
        // the old items are still worn.
        for (unsigned i = 0; i < count; ++i) {
            records.push_back(X_SkinItem::read(file, rooms));
        }
    } catch (O_MemoryFileException* e) {
        // Adds the place and version to reading errors only; an unknown attachment is no
        // O_MemoryFileException and passes through as it was raised.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: skin-item set chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }

    // Copied because detach clears m_owner.
    X_Character* owner = m_owner;
    detach();
    m_items.clear();
    for (const int attachment : attachments) {
        m_items.push_back(makeItem(attachment));
        if (owner && owner->getRoom()) {
            m_items.back()->place(owner->getRoom(), owner->getPosition(), owner->getMatrix().R);
        }
    }
    if (owner) {
        attach(owner);
    }
    // Last, so that the stored state goes over the placement and the meshes given above. Records
    // and items were both built in the order of attachments, so index i names the same item in
    // each.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->apply(file, records[i], rooms);
    }
    file.skipChunk();
}
