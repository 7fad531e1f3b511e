#pragma once

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <QUdpSocket>

#include <functional>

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
    // takeDatagram after the read).
    bool takeReply(const QByteArray& bytes, const QHostAddress& sender);
    // The request has gone out: the send socket closes.
    void SendSocketDataSent();

    bool listenSocketClosed() const;
    void closeListenSocket();
    bool sendSocketClosed() const;

    QString parseEntry(int position, ServerEntry& fields) const;
    QString displayText(int position) const;

    void addTraceLine(const QString& message);
    // Writes the trace where the program keeps its log (platform/AppPaths.h);
    // a file that cannot be written is skipped without a message.
    void saveTrace() const;
    static QString traceFileName();

    // The replies of this cycle, one "address=reply" entry each.
    const QStringList& serverList() const { return m_serverList; }
    void clearServerList() { m_serverList.clear(); }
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
    void clearTrace() { m_traceList.clear(); }

signals:
    // One per datagram waiting on the listening socket.
    void datagramAvailable();
    // The request could not be sent; `reason` is the socket's own text.
    void sendFailed(const QString& reason);

private:
    QStringList m_serverList;
    int m_selectedIndex = -1;
    QString m_defaultServerName;
    int m_responseCounter = 0;
    QStringList m_traceList;
    QUdpSocket* m_sendSocket;
    QUdpSocket* m_listenSocket;
    QString m_applicationCode;
    std::function<QString()> m_localAddress;
};

} // namespace orv::discovery
