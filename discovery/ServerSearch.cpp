/*
 * Runs discovery cycles inside a local event loop and then decides on the replies. run starts the
 * first cycle and a deadline timer, then blocks in loop.exec. Each datagram restarts m_timer
 * through the protocol's countdown. When m_timer runs out, timerStep either starts another cycle
 * or calls finish, and the deadline calls finish too. After the loop, run closes the listen
 * socket, raises any error a later cycle stored, and lets decideOnReplies fix the selected index.
 */
#include "discovery/ServerSearch.h"

#include "discovery/DiscoveryTiming.h"

#include "platform/OrvError.h"

#include <QEventLoop>

namespace orv::discovery {

ServerSearch::ServerSearch(const QString& applicationCode, const QString& defaultServerName,
                           const QString& localAddress, QObject* parent)
    : QObject(parent)
{
    m_protocol.setApplicationCode(applicationCode);
    m_protocol.setDefaultServerName(defaultServerName);
    // The lambda captures localAddress by value, so the provider stays valid after the constructor
    // returns.
    m_protocol.setLocalAddressProvider([localAddress] { return localAddress; });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ServerSearch::timerStep);
    connect(&m_protocol, &DiscoveryProtocol::datagramAvailable, this, &ServerSearch::datagramAvailable);
    connect(&m_protocol, &DiscoveryProtocol::sendFailed, this,
            [this](const QString& reason) { m_sendFailures.append(reason); });
}

SearchDecision ServerSearch::run()
{
    m_cycles = 0;
    m_error.clear();
    m_sendFailures.clear();
    // The first cycle's error propagates to the caller directly because the loop is not running
    // yet.
    startCycle(); // a first cycle that cannot listen raises from here
    // However the cycles go, the search ends by this deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &ServerSearch::finish);
    deadline.start(searchDeadlineMs());
    QEventLoop loop;
    // m_loop is set only while exec runs, so a late finish outside run() does nothing.
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    m_timer.stop();
    m_protocol.closeListenSocket();
    if (!m_error.isEmpty())
        throw OrvError(m_error);

    m_protocol.traceEvaluation();
    int selected = m_protocol.selectedIndex();
    // decideOnReplies may turn a single reply's index into 0. Writing it back makes
    // selectedIndex() report that choice.
    const SearchDecision decision = decideOnReplies(m_protocol.serverList(), selected);
    m_protocol.setSelectedIndex(selected);
    return decision;
}

void ServerSearch::startCycle()
{
    ++m_cycles;
    m_timer.stop();
    m_protocol.openSockets();
    m_protocol.sendRequest();
    m_timer.start(discoveryIntervals().searchMs);
}

void ServerSearch::datagramAvailable()
{
    // Like the dialog: every datagram restarts the wait, a reply with the
    // shorter interval, within the cycle's deadline.
    const bool running = m_timer.isActive();
    const bool reply = m_protocol.takeDatagram();
    // A nullopt wait leaves the timer as it is.
    if (const std::optional<int> wait = m_protocol.countdownAfterDatagram(reply, running))
        m_timer.start(*wait);
}

void ServerSearch::timerStep()
{
    // Another cycle starts only when nothing is selected, no reply arrived and fewer than
    // kSearchCycles cycles have run. Anything else ends the search.
    if (m_protocol.selectedIndex() == -1 && m_protocol.serverList().isEmpty() && m_cycles < kSearchCycles) {
        m_protocol.closeListenSocket();
        try {
            startCycle();
        } catch (const OrvError& e) {
            // An exception cannot cross the event loop, so the message is kept for run() to raise
            // after exec returns.
            m_error = e.message();
            finish();
        }
        return;
    }
    finish();
}

void ServerSearch::finish()
{
    if (m_loop)
        m_loop->quit();
}

} // namespace orv::discovery
