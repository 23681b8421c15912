/*
 * Moves bullets between ammo pockets and the two hands of one active weapon. Weapons with the same
 * InventoryID share a pocket; loading draws bullets from it, and they are put back before another
 * weapon is selected. The active weapon is kept as a database index, -1 for none, while callers
 * and saved games use WeaponIDs, which indexOf translates. The methods that move or compare loaded
 * bullets for the active weapon need one to be selected. load reads its whole record before it
 * changes any of this state.
 */
#include "weapons/X_WeaponArsenal.h"

#include "messages/X_Dump.h"
#include "messages/X_SavedNumbers.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "weapons/X_WeaponFactory.h"

#include "O_ChunkVersions.h"
#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_String.h"

#include <algorithm>
#include <limits>

X_WeaponArsenal::X_WeaponArsenal(X_WeaponFactory* factory, X_AudioImplementation* audio,
                                 X_ParticleSystemImplementation* particleSystems, X_ProjectileInterface* projectiles,
                                 int ownerNumber)
{
    try {
        // Set before anything can throw, because release returns at once without it. The
        // destructor does not run for a constructor that throws, so the catch below has to call
        // release itself.
        m_initialised = true;
        m_factory = factory;
        const X_SharedDBWeaponContainer& all = weapons();
        // InventoryIDs index this vector directly, so it needs one place more than the highest ID:
        // a maximum of 7 gives 8 pockets, 0 to 7.
        m_inventory.resize(static_cast<std::size_t>(all.getMaximumInventoryID() + 1));
        for (int i = 0; i < all.getCount(); ++i) {
            const X_SharedDBWeapon& weapon = *all.getItem(i);
            entryOf(weapon).registerWeapon(weapon.getWeaponID());
        }
        setDefaultCapacities();
        for (X_WeaponSet& set : m_sets) {
            set.init(factory, audio, particleSystems, projectiles, ownerNumber);
        }
    } catch (...) {
        release();
        throw;
    }
}

X_WeaponArsenal::~X_WeaponArsenal()
{
    release();
}

void X_WeaponArsenal::release()
{
    // Makes a repeated release harmless, such as an explicit one followed by the destructor's.
    if (!m_initialised) {
        return;
    }
    releaseWeaponMeshes();
    // Has to run while m_factory is still set, since the crosshair mesh is handed back through the
    // factory.
    releaseCrosshairMesh();
    for (X_WeaponSet& set : m_sets) {
        set.release();
    }
    m_inventory.clear();
    m_factory = nullptr;
    m_activeWeapon = -1;
    m_initialised = false;
}

// Needs m_factory, which is null after release; indexOf and getWeaponIDByName therefore test
// m_initialised before they come here.
const X_SharedDBWeaponContainer& X_WeaponArsenal::weapons() const
{
    return *m_factory->getWeapons();
}

// Gives the database index for a WeaponID, or -1 for an unknown weapon or a released arsenal.
// m_activeWeapon holds such an index, so the two kinds of number must not be mixed.
int X_WeaponArsenal::indexOf(int weaponID) const
{
    int index = -1;
    return m_initialised && weapons().findIndexByWeaponID(index, weaponID) ? index : -1;
}

X_WeaponInventoryEntry& X_WeaponArsenal::entryOf(const X_SharedDBWeapon& weapon)
{
    return m_inventory[static_cast<std::size_t>(weapon.getInventoryID())];
}

const X_WeaponInventoryEntry& X_WeaponArsenal::entryOf(const X_SharedDBWeapon& weapon) const
{
    return m_inventory[static_cast<std::size_t>(weapon.getInventoryID())];
}

// Compares pockets, not weapons, so it also holds for an inactive weapon that draws on the active
// one's pocket. False while nothing is selected.
bool X_WeaponArsenal::sharesActivePocket(const X_SharedDBWeapon& weapon) const
{
    return hasActiveWeapon() && weapon.getInventoryID() == getActiveWeapon()->getInventoryID();
}

void X_WeaponArsenal::transformBy(const M43& transform)
{
    for (X_WeaponSet& set : m_sets) {
        set.transformBy(transform);
    }
}

// ---- selection and bullets

void X_WeaponArsenal::selectWeapon(int weaponID)
{
    // The old bullets must go back while m_activeWeapon still names the old weapon; after the
    // assignment below, the active entry would be the new weapon's pocket.
    if (hasActiveWeapon()) {
        unloadActiveWeapon();
    }
    // The WeaponID has to be known, because the weapon is used below without a null check; load
    // tests indexOf before it calls this.
    m_activeWeapon = indexOf(weaponID);
    m_sets[kRightHand].setWeapon(m_activeWeapon);
    // With a single gun the left set keeps the weapon it had; loadActiveWeapon gives that hand 0
    // bullets.
    if (getActiveWeapon()->usesMultipleGunBones()) {
        m_sets[kLeftHand].setWeapon(m_activeWeapon);
    }
    fillClips();
}

void X_WeaponArsenal::unloadActiveWeapon()
{
    X_WeaponInventoryEntry& entry = *getActiveInventoryEntry();
    // The load count is bullets per gun. It is taken from the right hand, which gets the odd
    // bullet in loadActiveWeapon, and must be read before the loop sets the hands to 0.
    entry.setLoadCount(m_sets[kRightHand].getBullets());
    for (X_WeaponSet& set : m_sets) {
        entry.addAmmo(set.getBullets(), 0);
        set.setBullets(0);
    }
}

void X_WeaponArsenal::loadActiveWeapon()
{
    X_WeaponInventoryEntry& entry = *getActiveInventoryEntry();
    const X_SharedDBWeapon& weapon = *getActiveWeapon();
    const int available = entry.getAmmo();
    if (!weapon.usesMultipleGunBones()) {
        // The scarcest of the three decides: 4 in the pocket, a load count of 12 and a clip of 8
        // load 4 bullets.
        const int n = std::min({available, entry.getLoadCount(), weapon.getClipSize()});
        m_sets[kRightHand].setBullets(n);
        m_sets[kLeftHand].setBullets(0);
        entry.useAmmo(n);
        return;
    }
    // Load count and clip size are per gun and so count twice, while the pocket feeds both hands.
    // With 7 available, a load count of 6 and a clip of 6, n is 7: the left hand gets 3 and the
    // right 4.
    const int n = std::min({available, 2 * entry.getLoadCount(), 2 * weapon.getClipSize()});
    m_sets[kLeftHand].setBullets(n / 2);
    m_sets[kRightHand].setBullets(n - n / 2);
    entry.useAmmo(n);
}

// Unloading first sets the load count to what the right gun holds, so adding the reload amount
// raises that fill by one step. With 2 bullets in the gun and a reload amount of 3 the load count
// becomes 5, which loadActiveWeapon still limits by clip and pocket.
void X_WeaponArsenal::reloadOnce()
{
    unloadActiveWeapon();
    X_WeaponInventoryEntry& entry = *getActiveInventoryEntry();
    entry.setLoadCount(entry.getLoadCount() + getActiveWeapon()->getReloadAmount());
    loadActiveWeapon();
}

void X_WeaponArsenal::fillClips()
{
    // Fills in steps of the reload amount: an empty single gun with a clip of 6 and a reload
    // amount of 2 takes three rounds if the pocket lasts. An empty pocket ends the loop early and
    // leaves the clip partly filled.
    while (!areClipsFull() && !isPocketEmpty()) {
        const int before = getLoadedBulletCount();
        reloadOnce();
        // A reload amount of 0, or an endless pocket smaller than the clips, would reload forever.
        if (getLoadedBulletCount() == before) {
            break;
        }
    }
}

void X_WeaponArsenal::addAmmo(int weaponID, int bullets)
{
    const X_SharedDBWeapon* weapon = getWeapon(weaponID);
    if (!weapon) {
        return;
    }
    X_WeaponInventoryEntry& entry = entryOf(*weapon);
    // Bullets in the guns are passed as reserved only if this pocket feeds the active weapon. The
    // entries are compared by address, so picking up ammo through another weapon on the same
    // pocket counts them too.
    const int reserved = hasActiveWeapon() && &entry == getActiveInventoryEntry() ? getLoadedBulletCount() : 0;
    entry.addAmmo(bullets, reserved);
}

void X_WeaponArsenal::emptyWeaponSets()
{
    for (X_WeaponSet& set : m_sets) {
        // These bullets are gone: unlike unloadActiveWeapon, nothing is returned to the pocket.
        set.setBullets(0);
    }
}

void X_WeaponArsenal::setDefaultCapacities()
{
    const X_SharedDBWeaponContainer& all = weapons();
    for (int i = 0; i < all.getCount(); ++i) {
        const X_SharedDBWeapon& weapon = *all.getItem(i);
        X_WeaponInventoryEntry& entry = entryOf(weapon);
        // Weapons sharing a pocket pass here in turn. The load count keeps the largest clip size,
        // so clips of 15 and 8 leave at least 15, while the maximum is set anew each time and ends
        // as the last weapon's pocket size.
        entry.setLoadCount(std::max(entry.getLoadCount(), weapon.getClipSize()));
        entry.setMaximum(weapon.getPocketSize());
    }
}

// Needs an active weapon, as does getActiveWeaponName; save and dump test hasActiveWeapon before
// they ask.
int X_WeaponArsenal::getActiveWeaponID() const
{
    return getActiveWeapon()->getWeaponID();
}

const X_SharedDBWeapon* X_WeaponArsenal::getActiveWeapon() const
{
    return hasActiveWeapon() ? weapons().getItem(m_activeWeapon) : nullptr;
}

const std::os& X_WeaponArsenal::getActiveWeaponName() const
{
    return getActiveWeapon()->getName();
}

X_WeaponInventoryEntry* X_WeaponArsenal::getActiveInventoryEntry()
{
    return hasActiveWeapon() ? &entryOf(*getActiveWeapon()) : nullptr;
}

X_WeaponInventoryEntry* X_WeaponArsenal::getInventoryEntry(int weaponID)
{
    const X_SharedDBWeapon* weapon = getWeapon(weaponID);
    return weapon ? &entryOf(*weapon) : nullptr;
}

const X_WeaponInventoryEntry* X_WeaponArsenal::getInventoryEntry(int weaponID) const
{
    const X_SharedDBWeapon* weapon = getWeapon(weaponID);
    return weapon ? &entryOf(*weapon) : nullptr;
}

const X_SharedDBWeapon* X_WeaponArsenal::getWeapon(int weaponID) const
{
    const int index = indexOf(weaponID);
    return index >= 0 ? weapons().getItem(index) : nullptr;
}

int X_WeaponArsenal::getWeaponIDByName(std::string_view name) const
{
    const X_SharedDBWeapon* weapon = m_initialised ? weapons().find(name) : nullptr;
    return weapon ? weapon->getWeaponID() : -1;
}

int X_WeaponArsenal::getMaximumWeaponID() const
{
    return weapons().getMaximumWeaponID();
}

int X_WeaponArsenal::getLoadedBulletCount() const
{
    return m_sets[kRightHand].getBullets() + m_sets[kLeftHand].getBullets();
}

int X_WeaponArsenal::getTotalAmmo(int weaponID) const
{
    const X_SharedDBWeapon* weapon = getWeapon(weaponID);
    if (!weapon) {
        return 0;
    }
    // Loaded bullets have been drawn from the pocket, so they are added back for each weapon that
    // shares it: 20 in the pocket and 6 in the guns give 26.
    return entryOf(*weapon).getAmmo() + (sharesActivePocket(*weapon) ? getLoadedBulletCount() : 0);
}

bool X_WeaponArsenal::canSelectWeapon(int weaponID) const
{
    const X_SharedDBWeapon* weapon = getWeapon(weaponID);
    if (!weapon || !entryOf(*weapon).hasWeapon(weaponID)) {
        return false;
    }
    // Owning the weapon is not enough, it needs something to fire. Loaded bullets count, so the
    // active weapon stays selectable after its pocket runs dry.
    return entryOf(*weapon).getAmmo() > 0 || (sharesActivePocket(*weapon) && getLoadedBulletCount() > 0);
}

bool X_WeaponArsenal::canTakeAmmo(int weaponID) const
{
    const X_SharedDBWeapon* weapon = getWeapon(weaponID);
    if (!weapon) {
        return false;
    }
    const X_WeaponInventoryEntry& entry = entryOf(*weapon);
    // With a maximum of 60, a clip of 15 and both guns loaded, the limit drops to 30, so a pocket
    // of 30 takes no more. An empty gun lowers nothing.
    int limit = entry.getMaximum();
    if (sharesActivePocket(*weapon)) {
        // A whole clip per loaded gun, however many bullets it holds.
        for (const X_WeaponSet& set : m_sets) {
            if (set.getBullets() > 0) {
                limit -= weapon->getClipSize();
            }
        }
    }
    return entry.getAmmo() < limit;
}

bool X_WeaponArsenal::areWeaponsEmpty() const
{
    return getLoadedBulletCount() == 0;
}

bool X_WeaponArsenal::areClipsFull() const
{
    const X_SharedDBWeapon& weapon = *getActiveWeapon();
    // The left hand matters only for a weapon with several gun bones; for a single gun, its 0
    // bullets must not keep fillClips going.
    return m_sets[kRightHand].getBullets() == weapon.getClipSize() &&
           (!weapon.usesMultipleGunBones() || m_sets[kLeftHand].getBullets() == weapon.getClipSize());
}

bool X_WeaponArsenal::isPocketEmpty() const
{
    return entryOf(*getActiveWeapon()).getAmmo() == 0;
}

bool X_WeaponArsenal::isModeSwitch(int weaponID, int otherWeaponID) const
{
    const X_SharedDBWeapon* weapon = getWeapon(weaponID);
    const X_SharedDBWeapon* other = getWeapon(otherWeaponID);
    // Only the first weapon's animation flag is asked, so swapping the two IDs can change the
    // answer. An unknown ID on either side gives false.
    return weapon && other && weapon->usesModeSwitchAnimation() && weapon->getSlotIndex() == other->getSlotIndex();
}

int X_WeaponArsenal::getShotsFired() const
{
    return m_sets[kRightHand].getShotsFired() + m_sets[kLeftHand].getShotsFired();
}

// ---- the weapon sets

void X_WeaponArsenal::update(const X_TimeUpdate& timeUpdate, X_LevelRuntimeObjectBase& owner,
                             const M43& rightGunTransform, const M43& leftGunTransform)
{
    m_sets[kRightHand].update(timeUpdate, owner, rightGunTransform.t, rightGunTransform.R);
    m_sets[kLeftHand].update(timeUpdate, owner, leftGunTransform.t, leftGunTransform.R);
}

void X_WeaponArsenal::setGunOffsets(const M43& rightOffset, const M43& leftOffset)
{
    m_sets[kRightHand].setGunOffset(rightOffset);
    m_sets[kLeftHand].setGunOffset(leftOffset);
}

void X_WeaponArsenal::setZoomFlags(bool zoomed, bool crosshairFlag)
{
    for (X_WeaponSet& set : m_sets) {
        set.setZoomFlags(zoomed, crosshairFlag);
    }
}

void X_WeaponArsenal::releaseWeaponMeshes()
{
    for (X_WeaponSet& set : m_sets) {
        // A constructor that fails early reaches this through release, when some sets may not have
        // been set up yet.
        if (set.isWeaponSetInitialised()) {
            set.releaseMesh();
        }
    }
}

void X_WeaponArsenal::removeAllSounds()
{
    for (X_WeaponSet& set : m_sets) {
        set.removeAllSounds();
    }
}

bool X_WeaponArsenal::hasRecentEffects() const
{
    // One hand is enough: either a sound was seen last frame or the set is not idle.
    return std::any_of(m_sets.begin(), m_sets.end(),
                       [](const X_WeaponSet& set) { return !set.noSoundSeenLastFrame() || !set.isIdle(); });
}

X_ObjectID X_WeaponArsenal::getWeaponSetObjectID(int hand)
{
    return *getWeaponSet(hand).getObjectID();
}

// ---- the crosshair

void X_WeaponArsenal::acquireCrosshairMesh()
{
    releaseCrosshairMesh();
    // Remembers which weapon the mesh was taken for. The selection may change before the release,
    // and the factory must get the mesh back under the same index.
    m_crosshairWeapon = m_activeWeapon;
    m_crosshairMesh = m_factory->getCrosshairMesh(m_crosshairWeapon);
}

void X_WeaponArsenal::releaseCrosshairMesh()
{
    if (m_crosshairMesh) {
        m_factory->releaseCrosshairMesh(m_crosshairWeapon, m_crosshairMesh);
        m_crosshairMesh = nullptr;
        m_crosshairWeapon = -1;
    }
}

// ---- save, load and dump

void X_WeaponArsenal::save(O_MemoryFile& file)
{
    file.createChunk(kChunk, kChunkVersion);
    // Stores the WeaponID rather than the database index, so a database in another order still
    // leads load to the same weapon. The entry count goes ahead of the entries because load needs
    // it to find where the sets begin.
    file << (hasActiveWeapon() ? getActiveWeaponID() : -1) << static_cast<int>(m_inventory.size());
    for (const X_WeaponInventoryEntry& entry : m_inventory) {
        entry.save(file);
    }
    // Written in array order, which load reads back as the right hand, then the left; the two must
    // keep agreeing.
    for (X_WeaponSet& set : m_sets) {
        set.save(file);
    }
    file.closeChunk();
}

void X_WeaponArsenal::load(O_MemoryFile& file, X_LevelRuntimeRoomContainer* rooms)
{
    // Kept for the wrapped error at the end, by which time the file position has moved on.
    const unsigned at = file.getPosition();
    const unsigned version = O_ChunkVersions::only(kChunkVersion)
                                 .open<O_MemoryFileException_WrongChunk>(file, kChunk, "weapon-arsenal chunk");
    try {
        int activeWeaponID = -1;
        // None, or a WeaponID, which the shared database never has negative.
        X_SavedValues<O_MemoryFileException_WrongChunk>(file, "weapon-arsenal chunk")
            .read(activeWeaponID, "active WeaponID", -1, std::numeric_limits<int>::max());
        // Each entry is a chunk: at least its header.
        const unsigned stored = file.readCount(12, "inventory entries");
        // Records gather in locals first, so a failure while reading leaves the current arsenal as
        // it was.
        std::vector<X_WeaponInventoryEntry::Record> entries;
        for (unsigned i = 0; i < stored; ++i) {
            // Ten stored entries in an arsenal of 8 pockets keep 0 to 7 and pass over two. With
            // fewer stored than pockets, the remaining pockets simply get no record.
            if (i < m_inventory.size()) {
                entries.push_back(X_WeaponInventoryEntry::read(file));
                continue;
            }
            // Pockets the database no longer has: passed over one by one, so that the sets behind them still read.
            const O_MemoryFile::Chunk surplus = file.peekChunk();
            // The chunk is only peeked at, so its kind is known before it is passed over; skipping
            // blindly could swallow the right hand's set.
            if (!surplus.isValid() || surplus.getID() != X_WeaponInventoryEntry::kChunk) {
                O_Exception::raise<O_MemoryFileException_WrongChunk>(
                    "%s: weapon arsenal has no inventory entry %u at byte %u", file.getFilename(), i,
                    file.getPosition());
            }
            file.skipChunk();
        }
        const X_WeaponSet::Record right = X_WeaponSet::read(file, rooms);
        const X_WeaponSet::Record left = X_WeaponSet::read(file, rooms);

        // Everything read: the stored state replaces the current one. The selection moves bullets, which the stored
        // pockets and clips then overwrite; a stored weapon of two guns must not leave its left mesh to a single one.
        releaseWeaponMeshes();
        // An ID of -1, or one the database no longer has, ends with no weapon selected instead of
        // failing the load.
        if (indexOf(activeWeaponID) >= 0) {
            selectWeapon(activeWeaponID);
        } else {
            if (hasActiveWeapon()) {
                unloadActiveWeapon();
            }
            m_activeWeapon = -1;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            m_inventory[i].apply(entries[i]);
        }
        m_sets[kRightHand].apply(file, right, rooms);
        m_sets[kLeftHand].apply(file, left, rooms);
        file.skipChunk();
    } catch (O_MemoryFileException* e) {
        // The inner message is wrapped, so the text names both the arsenal chunk and the part that
        // failed. Exceptions outside the O_MemoryFileException family pass through unchanged.
        O_Exception::raiseWrapping<O_MemoryFileException_WrongChunk>(
            *e, "%s: weapon-arsenal chunk at byte %u, version %u, cannot be read: %s", file.getFilename(), at, version,
            e->getErrorMessage());
    }
}

void X_WeaponArsenal::dump() const
{
    X_Dump::printf("X_WeaponArsenal\n");
    X_Dump::printf("---------------\n");
    X_Dump::printf(" Active Weapon:            %s\n",
                   hasActiveWeapon() ? o_printable(getActiveWeaponName()).c_str() : "None");
    X_Dump::printf(" Crosshair Mesh acquired:  %s\n", m_crosshairMesh ? "yes" : "no");
    X_Dump::printf("\nRight Hand Weapon Set\n---------------------\n");
    m_sets[kRightHand].dump();
    X_Dump::printf("\nLeft Hand Weapon Set\n--------------------\n");
    m_sets[kLeftHand].dump();
    X_Dump::printf("\nInventory\n---------\n");
    const X_SharedDBWeaponContainer& all = weapons();
    for (int i = 0; i < all.getCount(); ++i) {
        const X_SharedDBWeapon& weapon = *all.getItem(i);
        const X_WeaponInventoryEntry& entry = entryOf(weapon);
        const bool owned = entry.hasWeapon(weapon.getWeaponID());
        // A weapon that is not owned is still listed, marked N/A, while its pocket holds ammo.
        // Weapons sharing a pocket each print the same figure, which leaves out the bullets in the
        // guns, unlike getTotalAmmo.
        if (!owned && entry.getAmmo() == 0) {
            continue;
        }
        X_Dump::printf(" %s -%s Ammo: %d\n", o_printable(weapon.getName()).c_str(), owned ? "" : " N/A",
                       entry.getAmmo());
    }
    X_Dump::printf("\n");
}
