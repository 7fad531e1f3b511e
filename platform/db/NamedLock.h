#pragma once

#include <QString>

namespace orv::db {

class Session;

// A named lock on the database server (GET_LOCK), held by the session's
// main connection: every workstation that asks for the same name on the
// same server is refused while it is held. The server frees it when the
// connection ends, so a program that dies never leaves it behind.
class NamedLock
{
public:
    NamedLock(Session& session, const QString& name);
    // Gives the lock back if it is held (giveBack, waiting a moment).
    ~NamedLock();

    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the lock without waiting: false when another connection holds
    // it. Raises OrvError when the server cannot be asked.
    bool tryAcquire();
    // Gives the lock back; raises OrvError when the server cannot be asked.
    void release();
    // Gives the lock back without waiting for the server's answer longer
    // than waitMs: a server that stopped answering frees the lock when it
    // gets to the request, or when the connection ends. Never raises.
    void giveBack(int waitMs);
    bool held() const { return m_held; }
    QString name() const { return m_name; }

private:
    Session& m_session;
    QString m_name;
    bool m_held = false;
};

} // namespace orv::db
