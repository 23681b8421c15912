#include "animationmessages/X_AnimationMessageList.h"

#include "animationmessages/X_AnimationMessages.h"
#include "messages/X_ObjectIDImplementation.h"
#include "shareddb/X_SharedDBAnimationSet.h"

#include "O_Exception.h"
#include "O_Memory.h"
#include "O_String.h"

#include <algorithm>
#include <compare>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace {
// A list is shared by owners whose name tables bind the same names, and bind them in the same pattern: names
// that share one object in the first owner's table must share one in every other's, or the send would map a
// receiver to only one of the names. Each name carries the position of the first name bound to the same object.
struct CacheKey
{
    const X_SharedDBAnimationMessages* block;
    std::vector<std::pair<std::os, int>> names;

    bool operator<(const CacheKey& other) const { return std::tie(block, names) < std::tie(other.block, other.names); }
};

CacheKey keyOf(const X_SharedDBAnimationMessages& block, const X_MessageNameTable& names)
{
    CacheKey key{&block, {}};
    std::vector<X_ObjectID> ids;
    for (const auto& [name, id] : names.getBindings()) {
        const auto first = std::find(ids.begin(), ids.end(), id);
        key.names.emplace_back(name, static_cast<int>(first - ids.begin()));
        ids.push_back(id);
    }
    return key;
}

using Cache = std::map<CacheKey, std::unique_ptr<X_AnimationMessageList>>;

// The program-wide cache of the header: owned by the class, each list held by its owners' counts. Made on first
// use.
Cache& cache()
{
    static Cache lists;
    return lists;
}

// The name parse errors give as the sender: the object bound to "this", by its object name or else its class.
const char* senderNameOf(const X_MessageNameTable& names)
{
    X_ObjectID self;
    if (!names.find("this", self)) {
        return nullptr;
    }
    const char* name = X_ObjectIDImplementationBase::getObjectName(self);
    return name ? name : X_ObjectIDImplementationBase::lookupClassName(self.getClassID());
}
} // namespace

X_AnimationMessageList::~X_AnimationMessageList()
{
    clear();
}

void X_AnimationMessageList::clear()
{
    m_entries.clear();
    m_names.removeAll();
    m_source = nullptr;
    m_loaded = false;
}

void X_AnimationMessageList::load(const X_SharedDBAnimationMessages& block, const char* sourceName,
                                  const X_MessageNameTable& names)
{
    const O_MemoryScope scope("X_AnimationMessages");
    clear();
    try {
        m_loaded = true;
        m_names = names;
        m_source = &block;
        const char* sender = senderNameOf(names);
        const int count = block.getCount();
        m_entries.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Entry& entry = m_entries[static_cast<std::size_t>(i)];
            entry.frame = static_cast<float>(block.getFrame(i));
            const std::os& text = block.getText(i);
            X_MessagePointer message(X_Message::parseOrReportWithNames(text.c_str(), names, sender));
            auto* lagged = dynamic_cast<X_LaggedMessage*>(message.get());
            if (!lagged) {
                O_Exception::raise<X_AnimationMessagesException_NotLaggedMessageBased>(
                    "Message \"%s\"\nin file \"%s\"\nis not X_LaggedMessage based.", o_printable(text).c_str(),
                    o_printable(sourceName).c_str());
            }
            message.release();
            entry.message.reset(lagged);
        }
        // Messages of one frame go out in the order the block gives them.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
    } catch (X_AnimationMessagesException*) {
        clear();
        throw;
    } catch (O_MemoryException*) {
        clear();
        throw;
    } catch (O_Exception* e) {
        clear();
        O_Exception::raise<X_AnimationMessagesException_MessageParsingFailed>(
            "Message translation in file \"%s\" failed:\n%s", o_printable(sourceName).c_str(), e->getErrorMessage());
    } catch (...) {
        clear();
        throw;
    }
}

std::size_t X_AnimationMessageList::findFirstAtOrAfter(float frame) const
{
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), frame,
                                        [](const Entry& entry, float value) { return entry.frame < value; });
    return static_cast<std::size_t>(found - m_entries.begin());
}

X_AnimationMessageList* X_AnimationMessageList::acquire(const X_SharedDBAnimationMessages& block,
                                                        const char* sourceName, const X_MessageNameTable& names)
{
    CacheKey key = keyOf(block, names);
    Cache& lists = cache();
    const auto found = lists.find(key);
    if (found != lists.end()) {
        ++found->second->m_references;
        return found->second.get();
    }
    auto list = std::make_unique<X_AnimationMessageList>();
    list->load(block, sourceName, names);
    list->m_references = 1;
    X_AnimationMessageList* shared = list.get();
    lists.emplace(std::move(key), std::move(list));
    return shared;
}

void X_AnimationMessageList::giveBack(X_AnimationMessageList* list)
{
    if (!list || --list->m_references > 0) {
        return;
    }
    Cache& lists = cache();
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        if (it->second.get() == list) {
            lists.erase(it);
            return;
        }
    }
}

void X_AnimationMessageList::hold(X_AnimationMessageList* list)
{
    if (list) {
        ++list->m_references;
    }
}

std::size_t X_AnimationMessageList::getCacheSize()
{
    return cache().size();
}
