#pragma once

// The root of every engine scene object: its name, its debug dump and its copy of another's data.

#include "O_String.h"

class P_UserData
{
public:
    P_UserData() = default;
    virtual ~P_UserData() = default;
    P_UserData& operator=(const P_UserData&) = delete;

    // The name (and, for objects, the tree below) as debug text through the base library's verbose output.
    virtual void dump(bool recursive) const;
    // Takes over the other object's data of this level (the name).
    virtual void duplicate(const P_UserData& source);

    void setName(const char* name) { m_name = name ? name : ""; }
    const char* getName() const { return m_name.c_str(); }
    // The run-time class name, demangled and without namespaces ("P_Camera", "KF_ObjectAnimation").
    std::os getClassName() const;

protected:
    P_UserData(const P_UserData& other) = default; // derived copy constructors take the name over

private:
    std::os m_name;
};
