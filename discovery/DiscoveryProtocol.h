#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTime>
#include <QUdpSocket>

#include <functional>
#include <optional>

namespace orv::discovery {

// What one server list entry says about its server besides the address.
struct ServerEntry
{
    QString serverName;
    int databasePort = 0;
    int secondPort = 0;
    QString extraText;
};

// What a person is told when the request could not be sent.
inline const QString kSendFailedText = QStringLiteral("The server discovery message could not be sent");

// Takes an entry ("address=reply") apart. Returns the address; fills the
// fields only when ":", "`" and "~" are all present and leaves them as they
// were otherwise. A port that is not a whole number raises OrvError.
QString parseServerListEntry(const QString& entry, ServerEntry& fields);

// Two backslashes, the server name, "  - ", the address.
QString serverDisplayText(const QString& entry);

// "h:nn  ss:zzz - message<<" with the locale's time separator.
QString traceLine(const QTime& time, const QString& message);

// The discovery exchange: one broadcast request per search cycle, the
// replies collected into the server list, and the trace of it all. It needs
// no window; the discovery dialog drives it with its pages and timer.
class DiscoveryProtocol : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kRequestPort = 22009;
    static constexpr quint16 kReplyPort = 22010;
    static constexpr qint64 kReplyBufferSize = 1024;
    // Anyone on the network can reply, so what a reply may make is bounded:
    // a reply longer than this (in bytes) or holding a control character
    // makes no entry; a cycle keeps at most kMostServers entries; the trace
    // file stays under kTraceFileLimit bytes.
    static constexpr qsizetype kLongestReply = 512;
    static constexpr int kMostServers = 256;
    static constexpr qint64 kTraceFileLimit = 1024 * 1024;

    explicit DiscoveryProtocol(QObject* parent = nullptr);
    ~DiscoveryProtocol() override;

    void setApplicationCode(const QString& code) { m_applicationCode = code; }
    QString applicationCode() const { return m_applicationCode; }
    QByteArray requestText() const;

    // The local address the request leaves from (empty: any); asked at the
    // start of every cycle.
    void setLocalAddressProvider(std::function<QString()> provider) { m_localAddress = std::move(provider); }

    // Resets the cycle's state and starts listening on port 22010 (all
    // interfaces, address not shared). Raises OrvError when it cannot listen.
    void openSockets();
    // Broadcasts the request to 255.255.255.255:22009 from the chosen local
    // address. A failure is reported through sendFailed() and not raised.
    void sendRequest();
    // Reads one waiting datagram; true when it was a "dbsFound" reply.
    bool takeDatagram();
    // Handles the text of one reply read from `sender` (the part of
    // takeDatagram after the read). A reply that is too long or holds a
    // control character is traced (escaped) but makes no entry; once the
    // cycle holds kMostServers entries, one trace line says so and further
    // datagrams are only counted.
    bool takeReply(const QByteArray& bytes, const QHostAddress& sender);

    // The cycle's countdown. Every datagram restarts it: with the shorter
    // interval once a reply has come, else with the interval it had; but it
    // never runs past the cycle's deadline, the search interval after the
    // broadcast, so that no stream of datagrams keeps a cycle going. Returns
    // how long the countdown runs from now, or nothing when the running
    // countdown must be left alone (it ends by the deadline already).
    // `countdownRunning` false: the cycle has ended and a late datagram
    // starts a countdown of the current interval.
    std::optional<int> countdownAfterDatagram(bool wasReply, bool countdownRunning);
    // The request has gone out: the send socket closes.
    void SendSocketDataSent();

    bool listenSocketClosed() const;
    void closeListenSocket();
    bool sendSocketClosed() const;

    QString parseEntry(int position, ServerEntry& fields) const;
    QString displayText(int position) const;

    // Adds a line to the trace; once the trace would pass its limit, one
    // line says so and further lines are left out.
    void addTraceLine(const QString& message);
    // The end of an evaluation: the lines "No more responses" and an empty
    // one (kept within the limit as long as there is room), then the trace
    // saved.
    void traceEvaluation();
    // Writes the trace where the program keeps its log (platform/AppPaths.h);
    // a file that cannot be written is skipped without a message.
    void saveTrace() const;
    static QString traceFileName();

    // The replies of this cycle, one "address=reply" entry each.
    const QStringList& serverList() const { return m_serverList; }
    void clearServerList();
    // The entry chosen: by a reply from the default server, by the dialog's
    // list or by the search's decision; -1 none, -2 several default servers.
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index) { m_selectedIndex = index; }
    // The server whose reply is chosen by itself (ServerName of ORVDS.ini).
    QString defaultServerName() const { return m_defaultServerName; }
    void setDefaultServerName(const QString& name) { m_defaultServerName = name; }
    // The replies counted since the cycle began.
    int responseCounter() const { return m_responseCounter; }
    // The trace lines, as the trace file holds them.
    const QStringList& traceList() const { return m_traceList; }
    void clearTrace();

signals:
    // One per datagram waiting on the listening socket.
    void datagramAvailable();
    // The request could not be sent; `reason` is the socket's own text.
    void sendFailed(const QString& reason);

private:
    // Keeps the line when `limit` leaves room for it; true when kept.
    bool appendTraceLine(const QString& message, qint64 limit);

    QStringList m_serverList;
    // The entries of the cycle case-folded, so a duplicate is found at once.
    QSet<QString> m_entryKeys;
    bool m_listFull = false;
    int m_selectedIndex = -1;
    QString m_defaultServerName;
    int m_responseCounter = 0;
    QStringList m_traceList;
    qint64 m_traceBytes = 0;
    bool m_traceFull = false;
    QString m_timeSeparator;
    QElapsedTimer m_cycleClock;
    int m_cycleDeadlineMs = 0;
    int m_countdownMs = 0;
    QUdpSocket* m_sendSocket;
    QUdpSocket* m_listenSocket;
    QString m_applicationCode;
    std::function<QString()> m_localAddress;
};

} // namespace orv::discovery
