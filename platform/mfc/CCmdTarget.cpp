/*
 * Finds handlers by walking linked tables from the object's own class, reached through the virtual
 * GetMessageMap, down to the root map here, whose null base pointer ends the search.
 */
#include "CCmdTarget.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig_end, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT message, UINT code, UINT id, NMHDR* header)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != message || e->nCode != code) {
                continue;
            }
            if (message == WM_COMMAND && e->nID == id) {
                (this->*(e->pfn))();
                return TRUE;
            }
            if (message == WM_NOTIFY && (e->nID == 0 || e->nID == id)) {
                LRESULT result = 0;
                // A FALSE answer lets the search go on to later entries and base classes; result
                // is not handed back to the caller.
                if ((this->*(e->pfnNotify))(id, header, &result)) {
                    return TRUE;
                }
            }
        }
    }
    return FALSE;
}
