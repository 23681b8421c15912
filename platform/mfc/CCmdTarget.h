#pragma once

// Message maps: static tables that bind a command or notification from a control, or a window message, to a member
// handler, searched from the most derived class to its bases. Declare with DECLARE_MESSAGE_MAP() in the class,
// define with BEGIN_MESSAGE_MAP(Class, Base) ... END_MESSAGE_MAP() in its .cpp. The window-message entries
// (ON_WM_PAINT() ...) are in CWnd.h.

#include <windows.h>

class CCmdTarget;

using AFX_PMSG = void (CCmdTarget::*)();
using AFX_PNOTIFY_EX = BOOL (CCmdTarget::*)(UINT id, NMHDR* header, LRESULT* result);

enum AfxSig : UINT
{
    AfxSig_end = 0,
    AfxSig_vv,        // void handler()
    AfxSig_bNMHDR_EX, // BOOL handler(UINT id, NMHDR*, LRESULT*); FALSE passes the notification on
    AfxSig_vMMI,      // void handler(MINMAXINFO*)
    AfxSig_vW,        // void handler(CWnd* other)
    AfxSig_vwp,       // void handler(UINT, CPoint)
    AfxSig_vwl,       // void handler(UINT, LPARAM)
    AfxSig_bWww,      // BOOL handler(CWnd*, UINT, UINT)
    AfxSig_vbd        // void handler(BOOL, DWORD)
};

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage; // WM_COMMAND, WM_NOTIFY or the window message
    UINT nCode;    // notification code
    UINT nID;      // control id; 0 in a WM_NOTIFY entry matches every sender
    UINT nSig;
    AFX_PMSG pfn;             // every signature but AfxSig_bNMHDR_EX, cast back by its signature
    AFX_PNOTIFY_EX pfnNotify; // AfxSig_bNMHDR_EX
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget
{
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Routes a command (WM_COMMAND, code, id) or a notification (WM_NOTIFY, code, sender id, header) to the first
    // matching handler; TRUE when a handler took it.
    virtual BOOL OnCmdMsg(UINT message, UINT code, UINT id, NMHDR* header);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                                                  \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass = theClass;                                                                                    \
        using TheBaseClass = baseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY entries[] = {

// clang-format off
#define END_MESSAGE_MAP()                                                                                              \
            {0, 0, 0, AfxSig_end, nullptr, nullptr}                                                                    \
        };                                                                                                             \
        static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, &entries[0]};                                 \
        return &map;                                                                                                   \
    }
// clang-format on

#define ON_COMMAND(id, memberFxn)                                                                                      \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn), nullptr},

#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND(id, memberFxn)

#define ON_CBN_SELCHANGE(id, memberFxn)                                                                                \
    {WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn),        \
     nullptr},

#define ON_NOTIFY_EX(code, id, memberFxn)                                                                              \
    {WM_NOTIFY,                                                                                                        \
     static_cast<UINT>(code),                                                                                          \
     static_cast<UINT>(id),                                                                                            \
     AfxSig_bNMHDR_EX,                                                                                                 \
     nullptr,                                                                                                          \
     static_cast<AFX_PNOTIFY_EX>(&ThisClass::memberFxn)},

#define afx_msg
