/*
 * Gives scene objects their debug line and name copy; dump joins the stored name with the class
 * name that getClassName derives from run-time type information.
 */
#include "P_UserData.h"

#include "O_String.h"
#include "O_System.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

void P_UserData::dump(bool) const
{
    Sys.verbose("%s (%s)\n", o_printable(getName()).c_str(), getClassName().c_str());
}

void P_UserData::duplicate(const P_UserData& source)
{
    if (&source != this) {
        m_name = source.m_name;
    }
}

std::os P_UserData::getClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangled text is allocated with malloc, so it is copied into name before std::free
    // releases it.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::os name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    // Template arguments may hold "::" too; the class's own name is the last component before them.
    const std::size_t template_start = name.find('<');
    // "NS::Foo<A::B>" has its '<' at 7, so the search finds the "::" at 2 and returns "Foo<A::B>".
    const std::size_t colon = name.rfind("::", template_start == std::os::npos ? std::os::npos : template_start);
    return colon == std::os::npos ? name : name.substr(colon + 2);
}
