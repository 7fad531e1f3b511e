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
    // Releases the lock if it is held; errors are swallowed here.
    ~NamedLock();

    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // Takes the lock without waiting: false when another connection holds
    // it. Raises OrvError when the server cannot be asked.
    bool tryAcquire();
    // Gives the lock back; raises OrvError when the server cannot be asked.
    void release();
    // Stops holding the lock without asking the server, which does not
    // answer: it frees the lock when the connection ends, and the next
    // tryAcquire on this connection takes it over.
    void leaveToServer();
    bool held() const { return m_held; }
    QString name() const { return m_name; }

private:
    Session& m_session;
    QString m_name;
    bool m_held = false;
};

} // namespace orv::db
