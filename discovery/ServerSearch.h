#pragma once

#include "discovery/DiscoveryProtocol.h"
#include "discovery/ServerSelection.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

class QEventLoop;

namespace orv::discovery {

// The search without a window: the discovery dialog's cycles (the same
// broadcast from the same adapter, the same intervals and the same number
// of retries while nobody answers) and, at the end, the same decision on
// the replies. It blocks in a local event loop until it has decided.
class ServerSearch : public QObject
{
    Q_OBJECT
public:
    // localAddress: where the request leaves from (empty: any address).
    ServerSearch(const QString& applicationCode, const QString& defaultServerName, const QString& localAddress,
                 QObject* parent = nullptr);

    // Runs the cycles and decides. Raises OrvError when it cannot listen.
    SearchDecision run();

    // After run(): the replies and the selected entry (0 or more when decided).
    const DiscoveryProtocol& protocol() const { return m_protocol; }
    int selectedIndex() const { return m_protocol.selectedIndex(); }
    // The reasons of requests that could not be sent, one per failed cycle.
    QStringList sendFailures() const { return m_sendFailures; }
    int cyclesRun() const { return m_cycles; }

private:
    void startCycle();
    void datagramAvailable();
    void timerStep();
    void finish();

    DiscoveryProtocol m_protocol;
    QTimer m_timer;
    QEventLoop* m_loop = nullptr;
    int m_cycles = 0;
    QStringList m_sendFailures;
    QString m_error;
};

} // namespace orv::discovery
