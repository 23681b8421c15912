#include "aiengine/Duskfall_AIMessageList.h"

#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_ObjectIDImplementation.h"

#include <algorithm>
#include <iterator>

std::vector<Duskfall_AIMessageList*>& Duskfall_AIMessageList::liveMessageLists()
{
    static std::vector<Duskfall_AIMessageList*> lists;
    return lists;
}

Duskfall_AIMessageList::Duskfall_AIMessageList()
{
    enter();
}

Duskfall_AIMessageList::Duskfall_AIMessageList(std::string_view text) : m_texts{std::os(text)}
{
    enter();
}

Duskfall_AIMessageList::Duskfall_AIMessageList(std::string_view first, std::string_view second)
    : m_texts{std::os(first), std::os(second)}
{
    enter();
}

Duskfall_AIMessageList::Duskfall_AIMessageList(std::span<const std::string_view> texts)
{
    m_texts.reserve(texts.size());
    for (const std::string_view text : texts) {
        m_texts.emplace_back(text);
    }
    enter();
}

Duskfall_AIMessageList::~Duskfall_AIMessageList()
{
    release();
    std::vector<Duskfall_AIMessageList*>& lists = liveMessageLists();
    // Lists mostly end in the reverse order they were made (a behaviour's copies, the temporaries of building
    // one), so the search starts from the newest: thousands of lists are alive once the behaviours are built.
    const auto it = std::find(lists.rbegin(), lists.rend(), this);
    if (it != lists.rend()) {
        lists.erase(std::next(it).base());
    }
}

void Duskfall_AIMessageList::enter()
{
    liveMessageLists().push_back(this);
}

void Duskfall_AIMessageList::appendTexts(const Duskfall_AIMessageList& other)
{
    release();
    m_texts.insert(m_texts.end(), other.m_texts.begin(), other.m_texts.end());
}

void Duskfall_AIMessageList::parse(const X_MessageNameTable& names)
{
    release();
    const char* senderName = nullptr;
    X_ObjectID self;
    if (names.find("this", self)) {
        senderName = X_ObjectIDImplementationBase::getObjectName(self);
    }
    std::vector<X_MessagePointer> parsed;
    parsed.reserve(m_texts.size());
    for (const std::os& text : m_texts) {
        // A failure drops what was parsed so far with `parsed`: the list is left without messages.
        parsed.emplace_back(X_Message::parseOrReportWithNames(text.c_str(), names, senderName));
    }
    m_messages = std::move(parsed);
}

void Duskfall_AIMessageList::parseAndBindSender(const X_MessageNameTable& names)
{
    parse(names);
    X_ObjectID self;
    m_sender = names.find("this", self) ? self : X_ObjectID();
}

void Duskfall_AIMessageList::send() const
{
    for (const X_MessagePointer& message : m_messages) {
        X_MessageQueue::send(message.get(), m_sender);
    }
}

void Duskfall_AIMessageList::release()
{
    m_messages.clear();
}

void Duskfall_AIMessageList::parseAll(const X_MessageNameTable& names)
{
    // A copy: parsing may not add or remove lists, but the walk must not depend on that.
    const std::vector<Duskfall_AIMessageList*> lists = liveMessageLists();
    for (Duskfall_AIMessageList* list : lists) {
        if (!list->m_sender.isValid()) {
            list->parse(names);
        }
    }
}

void Duskfall_AIMessageList::releaseAll()
{
    for (Duskfall_AIMessageList* list : liveMessageLists()) {
        list->release();
    }
}

const std::vector<Duskfall_AIMessageList*>& Duskfall_AIMessageList::getLiveLists()
{
    return liveMessageLists();
}
