/*
 * Takes and gives back a named lock on the server through the session's connection. tryAcquire
 * asks GET_LOCK with a zero timeout and sets the held flag from the answer; release asks
 * RELEASE_LOCK and waits for it, while giveBack, also called by the destructor, sends the release
 * and waits at most a given time. Both clear the held flag before talking to the server, so a
 * failed release still leaves the object not holding the lock.
 */
#include "platform/db/NamedLock.h"

#include "platform/OrvError.h"
#include "platform/db/Connection.h"
#include "platform/db/Session.h"

namespace orv::db {

NamedLock::NamedLock(Session& session, const QString& name) : m_session(session), m_name(name) {}

namespace {
// Long enough for any server that still answers; short enough that a run
// ending for another reason is not held up behind one that does not.
constexpr int kGiveBackWaitMs = 2000;
} // namespace

NamedLock::~NamedLock()
{
    giveBack(kGiveBackWaitMs);
}

bool NamedLock::tryAcquire()
{
    if (m_held)
        return true;
    QList<TextRow> rows;
    try {
        rows = m_session.connection().select(QStringLiteral("SELECT GET_LOCK(?, 0)"), {m_name});
    } catch (const OrvError& e) {
        throw OrvError(QStringLiteral("Unable to take the lock \"%1\" on the database server at %2: %3")
                           .arg(m_name, m_session.serverText(), e.message()));
    }
    // GET_LOCK answers 1 when taken and 0 when another connection holds the name; a missing row or
    // NULL is neither, and raises.
    const bool taken = !rows.isEmpty() && rows[0].value(0) && *rows[0][0] == "1";
    const bool refused = !rows.isEmpty() && rows[0].value(0) && *rows[0][0] == "0";
    if (!taken && !refused)
        throw OrvError(QStringLiteral("The database server at %1 could not take the lock \"%2\".")
                           .arg(m_session.serverText(), m_name));
    m_held = taken;
    return taken;
}

void NamedLock::giveBack(int waitMs)
{
    if (!m_held)
        return;
    m_held = false;
    // Nothing is sent when the session is no longer active.
    if (!m_session.active())
        return;
    Connection& connection = m_session.connection();
    connection.sendWithoutWaiting(QStringLiteral("DO RELEASE_LOCK(%1)").arg(connection.quoted(m_name)), waitMs);
}

void NamedLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    if (!m_session.active())
        return;
    try {
        m_session.connection().select(QStringLiteral("SELECT RELEASE_LOCK(?)"), {m_name});
    } catch (const OrvError& e) {
        throw OrvError(QStringLiteral("Unable to release the lock \"%1\" on the database server at %2: %3")
                           .arg(m_name, m_session.serverText(), e.message()));
    }
}

} // namespace orv::db
