/*
 * Keeps the materials of a keyframe object in an owning list, with a name map of raw pointers and
 * a map from texture name to group number beside it. New and copied materials both go through
 * enter, which fills the list, the maps and the groups together. The texture-animation calls find
 * a group by name and pass the request on to the material layers its entries point at. Rebinding
 * plans its changes first and applies them afterwards. The valid flag decides ownership: while it
 * is set, release destroys the materials; otherwise they are merely let go.
 */
#include "kf2/KF_MemoryContainer.h"

#include "kf2/KF_Exception.h"
#include "kf2/KF_Material.h"
#include "kf2/KF_MaterialData.h"

#include "O_Memory.h"
#include "O_String.h"
#include "P_PrimitiveInstance.h"
#include "P_VirtualObject.h"

namespace KF2 {

namespace {
// Label of the memory scopes opened by assign, addMaterial and rebindMaterials.
constexpr const char* kMemoryContainerScope = "KF Memory Container";
} // namespace

KF_MemoryContainer::KF_MemoryContainer()
{
    reset();
}

// Starts from the member defaults, empty and not valid, so the release inside assign has nothing
// to destroy.
KF_MemoryContainer::KF_MemoryContainer(const KF_MemoryContainer& source)
{
    assign(source);
}

KF_MemoryContainer::~KF_MemoryContainer()
{
    release();
}

void KF_MemoryContainer::release()
{
    // Only a valid container destroys its materials. Afterwards clearIndexes finds the list empty;
    // without valid it finds the pointers still there and lets go of them.
    if (m_valid) {
        m_groups.clear();
        m_materials.clear();
    }
    clearIndexes();
}

void KF_MemoryContainer::clearIndexes()
{
    m_valid = false;
    // Without valid the container owns nothing: the materials are dropped, not destroyed.
    for (std::unique_ptr<KF_Material>& material : m_materials) {
        // Gives up the pointer before the list is cleared; clearing a list that still held it
        // would destroy the material. Whoever calls clearIndexes on a filled container needs
        // another hold on the materials.
        static_cast<void>(material.release());
    }
    m_materials.clear();
    m_materialsByName.clear();
    m_textureAnimationsByName.clear();
    m_groups.clear();
}

void KF_MemoryContainer::reset()
{
    release();
    m_valid = true;
}

void KF_MemoryContainer::assign(const KF_MemoryContainer& source)
{
    // The release below would empty the source too if both were the same container.
    if (&source == this) {
        return;
    }
    O_MemoryScope scope(kMemoryContainerScope);
    release();
    m_valid = true;
    try {
        for (const std::unique_ptr<KF_Material>& material : source.m_materials) {
            // Going through enter again makes the name map and the entries point at the copies and
            // not at the source's materials.
            enter(std::make_unique<KF_Material>(*material));
        }
    } catch (...) {
        release();
        throw;
    }
}

KF_Material* KF_MemoryContainer::addMaterial(const KF_MaterialData& data, const char* fileName)
{
    O_MemoryScope scope(kMemoryContainerScope);
    enter(std::make_unique<KF_Material>(data, fileName));
    // enter appends, so the last element is the new material. The list holds pointers, so this
    // address stays good while the list grows, until release.
    return m_materials.back().get();
}

void KF_MemoryContainer::enter(std::unique_ptr<KF_Material> material)
{
    // Taken before the move below, which leaves the unique_ptr null.
    KF_Material* m = material.get();
    m_materials.push_back(std::move(material));
    m_materialsByName.emplace(m->getName(), m); // an existing name keeps its first material
    for (int channel = 0; channel < KF_Material::kLayerKinds; ++channel) {
        // A layer with one frame or none is still and gets no entry.
        if (m->getLayerFrameCount(channel) <= 1) {
            continue;
        }
        const std::os name = m->getLayerTextureName(channel, 0);
        // The number offered is the current group count, which is the index of the group appended
        // just below. The first animated name gets 0; a later layer of that name finds 0 and joins
        // the group, while another name gets 1. Two layers of one material with the same texture
        // name give two entries in one group.
        const auto [it, added] = m_textureAnimationsByName.emplace(name, static_cast<int>(m_groups.size()));
        if (added) {
            m_groups.emplace_back();
        }
        auto entry = std::make_unique<Entry>();
        entry->material = m;
        entry->channel = channel;
        m_groups[it->second].push_back(std::move(entry));
    }
}

KF_Material* KF_MemoryContainer::findMaterial(const std::os& name) const
{
    const auto it = m_materialsByName.find(name);
    return it == m_materialsByName.end() ? nullptr : it->second;
}

// Lists the instances to change with their new engine materials and touches none of them. The old
// engine material leads to a name, and the name to this container's material. Without a node or a
// previous container the plan is empty.
KF_MemoryContainer::Rebinding KF_MemoryContainer::planRebind(P_VirtualObject* node,
                                                             const KF_MemoryContainer* previous) const
{
    Rebinding changes;
    if (!node || !previous) {
        return changes;
    }
    std::map<const P_Material*, const std::os*> names;
    for (const std::unique_ptr<KF_Material>& material : previous->m_materials) {
        // If several old materials share one engine material, emplace keeps the first one's name,
        // and that name picks the target. The map points at the names, so the previous container
        // must keep its materials until the plan is ready.
        names.emplace(material->getMaterial(), &material->getName());
    }
    // All look-ups first, so that a missing name leaves every instance as it was.
    for (int i = 0; i < node->getPrimitiveCount(); ++i) {
        P_PrimitiveInstance* instance = node->getPrimitiveInstance(i);
        if (!instance) {
            continue;
        }
        const auto it = names.find(instance->getMaterial());
        if (it == names.end()) {
            continue;
        }
        const KF_Material* target = findMaterial(*it->second);
        if (!target) {
            O_Exception::raise<KF_Exception_InvalidGeometry>(
                "KF2: Invalid Geometry: node \"%s\": material \"%s\" is missing from the new materials",
                o_printable(node->getName()).c_str(), o_printable(*it->second).c_str());
        }
        changes.emplace_back(instance, target->getMaterial());
    }
    return changes;
}

void KF_MemoryContainer::checkRebind(P_VirtualObject* node, const KF_MemoryContainer* previous) const
{
    // The plan itself is dropped; only the exception it may raise matters.
    planRebind(node, previous);
}

void KF_MemoryContainer::rebindMaterials(P_VirtualObject* node, const KF_MemoryContainer* previous)
{
    O_MemoryScope scope(kMemoryContainerScope);
    for (const auto& [instance, material] : planRebind(node, previous)) {
        instance->setMaterial(material);
    }
}

void KF_MemoryContainer::addTexturesToTextureMemory()
{
    for (const std::unique_ptr<KF_Material>& material : m_materials) {
        material->addToTextureMemory();
    }
}

const std::ov<std::unique_ptr<KF_MemoryContainer::Entry>>*
KF_MemoryContainer::getTextureAnimationGroup(const std::os& name) const
{
    const auto it = m_textureAnimationsByName.find(name);
    // The result points into m_groups, so entering a material with a new animation name may move
    // the groups and invalidate it. Fetch it again after adding materials.
    return it == m_textureAnimationsByName.end() ? nullptr : &m_groups[it->second];
}

// Shared look-up of the per-entry calls. An unknown name, a negative number or one past the end
// gives null, which the callers turn into false, 0 or no action. A group of two accepts 0 and 1.
const KF_MemoryContainer::Entry* KF_MemoryContainer::entryOf(const std::os& name, int entry) const
{
    const std::ov<std::unique_ptr<Entry>>* group = getTextureAnimationGroup(name);
    if (!group || entry < 0 || entry >= static_cast<int>(group->size())) {
        return nullptr;
    }
    return (*group)[entry].get();
}

bool KF_MemoryContainer::hasTextureAnimation(const std::os& name) const
{
    return getTextureAnimationGroup(name) != nullptr;
}

bool KF_MemoryContainer::hasTextureAnimationEntry(const std::os& name, int entry) const
{
    return entryOf(name, entry) != nullptr;
}

int KF_MemoryContainer::getTextureAnimationEntryCount(const std::os& name) const
{
    const std::ov<std::unique_ptr<Entry>>* group = getTextureAnimationGroup(name);
    // enter puts an entry into a group right after making it, so 0 stands for an unknown name.
    return group ? static_cast<int>(group->size()) : 0;
}

int KF_MemoryContainer::getTextureAnimationFrameCount(const std::os& name, int entry) const
{
    const Entry* e = entryOf(name, entry);
    return e ? e->material->getLayerFrameCount(e->channel) : 0;
}

float KF_MemoryContainer::getTextureAnimationLength(const std::os& name, int entry) const
{
    const Entry* e = entryOf(name, entry);
    return e ? e->material->getLayerLength(e->channel) : 0.0f;
}

float KF_MemoryContainer::getTextureAnimationFrameRate(const std::os& name, int entry) const
{
    const Entry* e = entryOf(name, entry);
    return e ? e->material->getLayerFrameRate(e->channel) : 0.0f;
}

void KF_MemoryContainer::setTextureAnimationFrameRate(const std::os& name, int entry, float rate)
{
    // Sets the rate of this one entry, whereas the time and frame setters below drive the whole
    // group. The entry is const, but the material it points at is not.
    if (const Entry* e = entryOf(name, entry)) {
        e->material->setLayerFrameRate(e->channel, rate);
    }
}

bool KF_MemoryContainer::setTextureAnimationTime(const std::os& name, float time)
{
    const std::ov<std::unique_ptr<Entry>>* group = getTextureAnimationGroup(name);
    bool shown = false;
    for (std::size_t i = 0; group && i < group->size(); ++i) {
        // The call stands left of the || so that it runs for each entry. The other way round, the
        // first true would skip the remaining layers and leave them at their old time.
        shown = (*group)[i]->material->setLayerTime((*group)[i]->channel, time) || shown;
    }
    return shown;
}

bool KF_MemoryContainer::setTextureAnimationFrame(const std::os& name, float frame)
{
    const std::ov<std::unique_ptr<Entry>>* group = getTextureAnimationGroup(name);
    bool shown = false;
    for (std::size_t i = 0; group && i < group->size(); ++i) {
        // Call first, then shown, for the same reason as in setTextureAnimationTime.
        shown = (*group)[i]->material->setLayerFrame((*group)[i]->channel, frame) || shown;
    }
    return shown;
}

} // namespace KF2
