#pragma once

// Local receiver names of one owner ("this", "activator", "player" ...), bound to object IDs and handed to
// the parser and to X_MessageQueue::send. Names are lower-cased (ASCII) when bound and when looked up, so they
// match regardless of letter case; they are a namespace of their own, apart from the global object names.

#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <map>
#include <string_view>

class X_MessageNameTable
{
public:
    X_MessageNameTable() = default;
    X_MessageNameTable(const X_MessageNameTable& other) = default;
    X_MessageNameTable& operator=(const X_MessageNameTable& other) = default;

    // Binds the name both ways; an older binding of the name or of the ID keeps its reverse entry.
    void bind(X_ObjectID id, std::string_view name);
    [[nodiscard]] bool find(std::string_view name, X_ObjectID& id) const;
    // The stored, lower-cased name.
    [[nodiscard]] bool findName(X_ObjectID id, std::os& name) const;
    // The same without a copy: null when the ID has no name; valid until the table changes.
    const char* lookupName(X_ObjectID id) const;
    // Every bound name with its ID, in name order; valid until the table changes.
    const std::map<std::os, X_ObjectID, std::less<>>& getBindings() const { return m_ids; }
    void removeAll();

private:
    std::map<std::os, X_ObjectID, std::less<>> m_ids;
    std::map<X_ObjectID, std::os> m_names;
};
