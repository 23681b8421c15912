#include "settings/DuskfallParentalLock.h"

#include "settings/Duskfall_PasswordHash.h"

#include "O_System.h"

#include <afxwin.h>

namespace {
constexpr const char* kSection = "Parental Lock";
constexpr const char* kEntry = "Password";

struct LockState
{
    std::os password;
    bool on = false;
};

// The one lock of the process, behind the free functions of the header: start-up reads it, the lock dialog
// writes it. Made on first use.
LockState& lock()
{
    static LockState state;
    return state;
}
} // namespace

bool isParentalLockOn()
{
    return lock().on;
}

const std::os& getParentalLockPassword()
{
    return lock().password;
}

void readParentalLockPassword()
{
    CWinApp* app = AfxGetApp();
    lock().password = app ? app->GetProfileString(kSection, kEntry, "") : std::os();
    lock().on = !lock().password.empty();
    if (lock().on && !Duskfall_PasswordHash::isHashed(lock().password)) {
        // Kept in the clear by an older version: from now on only its hash is stored.
        lock().password = Duskfall_PasswordHash::make(lock().password);
        if (!app->WriteProfileString(kSection, kEntry, lock().password.c_str())) {
            Sys.verbose("the parental-lock password could not be rewritten in its hashed form\n");
        }
    }
}

void writeParentalLockPassword()
{
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileString(kSection, kEntry, lock().password.c_str());
    }
    lock().on = !lock().password.empty();
}

void setParentalLockPassword(std::string_view typed)
{
    lock().password = typed.empty() ? std::os() : Duskfall_PasswordHash::make(typed);
}

bool checkParentalLockPassword(std::string_view typed)
{
    return Duskfall_PasswordHash::matches(lock().password, typed);
}
