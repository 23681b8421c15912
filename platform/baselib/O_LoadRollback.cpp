#include "O_LoadRollback.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"
#include "O_System.h"

#include <exception>
#include <string>
#include <utility>

O_LoadRollback::O_LoadRollback(const std::function<void(O_MemoryFile&)>& save,
                               std::function<void(O_MemoryFile&)> load)
    : m_snapshot(std::make_unique<O_MemoryFile>()), m_load(std::move(load))
{
    save(*m_snapshot);
}

O_LoadRollback::O_LoadRollback(std::function<void()> restore) : m_restore(std::move(restore)) {}

O_LoadRollback::~O_LoadRollback()
{
    if (m_done) {
        return;
    }
    try {
        (void)restore();
    } catch (...) {
        Sys.verbose("A refused load could not put back what it had changed\n");
    }
}

bool O_LoadRollback::restore()
{
    if (m_done) {
        return true;
    }
    m_done = true;
    // Reading the snapshot back may raise and catch exceptions of the class being handled, whose one instance holds
    // the refusal's text.
    O_Exception* handled = nullptr;
    try {
        if (std::exception_ptr current = std::current_exception()) {
            std::rethrow_exception(current);
        }
    } catch (O_Exception* e) {
        handled = e;
    } catch (...) {
    }
    const std::string text = handled ? handled->getErrorMessage() : "";
    const std::string cause = handled ? handled->getCause() : "";
    bool restored = true;
    try {
        if (m_snapshot) {
            O_MemoryFile snapshot(m_snapshot->getData(), m_snapshot->getSize());
            m_load(snapshot);
        } else {
            m_restore();
        }
    } catch (O_Exception* e) {
        // What the object wrote of itself a moment before cannot be read back: it stays as the refused load left it,
        // and the refusal, not this, is what goes on, for the owner of the whole load to undo what it began.
        Sys.verbose("A refused load could not put back what it had changed: %s\n", e->getErrorMessage());
        restored = false;
    }
    if (handled) {
        handled->setErrorText(text.c_str());
        handled->setCause(cause.c_str());
    }
    return restored;
}
