/*
 * Runs the UDP side of server discovery. openSockets resets the cycle's list, choice and counter
 * and binds the reply port. sendRequest broadcasts the Windows-1252 request from the chosen local
 * address. Each arriving datagram passes through takeDatagram to takeReply, which traces it and,
 * for a dbsFound reply, appends an "address=reply" entry and may select it as the default server.
 * parseServerListEntry and serverDisplayText take those entries apart later. The list, selected
 * index, counter and trace live in the object, so openSockets must run before a cycle's replies
 * are taken.
 */
#include "discovery/DiscoveryProtocol.h"

#include "discovery/ServerAccess.h"
#include "platform/AppPaths.h"
#include "platform/OrvError.h"
#include "platform/TextFile.h"

#include <QLocale>

#include <algorithm>

namespace orv::discovery {

namespace {
const QString kReplyPrefix = QStringLiteral("dbsFound");
constexpr int kLastPort = 65535;

// The text strictly between two positions; empty when they are out of order.
QString between(const QString& text, qsizetype from, qsizetype to)
{
    // Both ends are exclusive, so between("a:b`c", 1, 3) gives "b". When a separator stands before
    // the one that should open the field, the result is an empty field.
    return to > from ? text.mid(from + 1, to - from - 1) : QString();
}

// A port text is decimal digits and nothing else (no blanks, sign or line
// end), naming a port from 1 to 65535: anything else would connect to a
// port that nobody announced.
int portValue(const QString& text, const QString& entry)
{
    int value = 0;
    bool ok = !text.isEmpty();
    for (qsizetype i = 0; ok && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        ok = c >= u'0' && c <= u'9';
        // The running value is capped at 65536 so a long digit string cannot overflow int, and a
        // capped value always fails the range test. Example: "99999" runs 9, 99, 999, 9999, then
        // 65536, and is rejected.
        value = std::min(value * 10 + (c - u'0'), kLastPort + 1);
    }
    if (!ok || value < 1 || value > kLastPort)
        throw OrvError(QStringLiteral("'%1' is not a valid port number in the server reply \"%2\"").arg(text, entry));
    return value;
}

// The workstation's time separator, taken from its short time format.
QString timeSeparator()
{
    // Example: "h:mm AP" gives ':' and "HH.mm" gives '.'. A format with no hour letters, or with a
    // letter right after them, falls back to ':'.
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    qsizetype i = 0;
    while (i < format.size() && format[i] != QLatin1Char('h') && format[i] != QLatin1Char('H'))
        ++i;
    while (i < format.size() && (format[i] == QLatin1Char('h') || format[i] == QLatin1Char('H')))
        ++i;
    if (i < format.size() && !format[i].isLetter())
        return QString(format[i]);
    return QStringLiteral(":");
}

QString dotted(const QHostAddress& address)
{
    bool ok = false;
    // Any address that converts to IPv4 is written in dotted-quad form, so the entry text and the
    // duplicate test see one spelling per sender.
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}
} // namespace

QString parseServerListEntry(const QString& entry, ServerEntry& fields)
{
    // The address is everything before the first '=', and it is empty when there is no '='. The
    // separators below are searched for in the whole entry, address included.
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    const QString address = equals >= 0 ? entry.left(equals) : QString();

    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    const qsizetype grave = entry.indexOf(QLatin1Char('`'));
    const qsizetype tilde = entry.indexOf(QLatin1Char('~'));
    const qsizetype hash = entry.indexOf(QLatin1Char('#'));
    // When any of the three separators is absent, the address is returned and the caller's fields
    // stay untouched.
    if (colon < 0 || grave < 0 || tilde < 0)
        return address;

    // The fields are filled in a copy and written back only after every port has parsed, so a port
    // that raises leaves the caller's fields as they were.
    ServerEntry parsed = fields;
    parsed.serverName = between(entry, colon, grave);
    parsed.databasePort = portValue(between(entry, grave, tilde), entry);
    if (hash >= 0) {
        parsed.secondPort = portValue(between(entry, tilde, hash), entry);
        parsed.extraText = entry.mid(hash + 1);
    } else {
        // Without '#' the second port runs to the end of the entry, so any trailing character,
        // such as a line end, makes portValue raise.
        parsed.secondPort = portValue(entry.mid(tilde + 1), entry);
    }
    fields = parsed;
    return address;
}

QString serverDisplayText(const QString& entry)
{
    ServerEntry fields;
    const QString address = parseServerListEntry(entry, fields);
    return QStringLiteral("\\\\") + fields.serverName + QStringLiteral("  - ") + address;
}

QString traceLine(const QTime& time, const QString& message)
{
    const QString sep = timeSeparator();
    // Only the hour is unpadded; minutes and seconds get two digits and milliseconds three. With
    // ':' as the separator, 9:05:07.042 reads "9:05  07:042".
    const QString stamp = QString::number(time.hour()) + sep +
                          QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0')) + QStringLiteral("  ") +
                          QStringLiteral("%1").arg(time.second(), 2, 10, QLatin1Char('0')) + sep +
                          QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
    return stamp + QStringLiteral(" - ") + message + QStringLiteral("<<");
}

DiscoveryProtocol::DiscoveryProtocol(QObject* parent)
    : QObject(parent), m_sendSocket(new QUdpSocket(this)), m_listenSocket(new QUdpSocket(this)),
      m_applicationCode(kApplicationCode)
{
    // The listening socket's readyRead is passed on as datagramAvailable, which the dialog
    // connects to its reading step.
    connect(m_listenSocket, &QUdpSocket::readyRead, this, &DiscoveryProtocol::datagramAvailable);
}

DiscoveryProtocol::~DiscoveryProtocol()
{
    closeListenSocket();
}

QByteArray DiscoveryProtocol::requestText() const
{
    // The request is the fixed greeting followed by the application code, encoded as Windows-1252
    // bytes.
    return platform::toWindows1252(QStringLiteral("Helloooo dbserver:") + m_applicationCode);
}

void DiscoveryProtocol::openSockets()
{
    // A new cycle forgets the previous cycle's replies and choice; the trace is kept.
    m_responseCounter = 0;
    m_serverList.clear();
    m_selectedIndex = -1;

    // The socket is closed first so it can be bound again. DontShareAddress makes bind fail here
    // when another listener holds the port.
    closeListenSocket();

    if (!m_listenSocket->bind(QHostAddress::AnyIPv4, kReplyPort, QAbstractSocket::DontShareAddress)) {
        const QString reason = m_listenSocket->errorString();
        // Aborting before raising leaves the socket unconnected, so listenSocketClosed reports
        // true after the failure.
        m_listenSocket->abort();
        throw OrvError(
            QStringLiteral("Cannot listen for database server replies on UDP port %1: %2").arg(kReplyPort).arg(reason));
    }
}

void DiscoveryProtocol::sendRequest()
{
    const QByteArray request = requestText();
    addTraceLine(QStringLiteral("Send broadcast"));

    // The local address is set on a closed socket only, so a socket still
    // open from an earlier cycle is closed first.
    if (!sendSocketClosed())
        m_sendSocket->abort();

    // The provider is asked once per cycle, so an adapter chosen between cycles takes effect at
    // the next broadcast. With no provider, or an empty text, the socket binds to any IPv4
    // address.
    const QString localText = m_localAddress ? m_localAddress() : QString();
    QString failure;
    QHostAddress local(QHostAddress::AnyIPv4);
    // The checks run in order and the first failure wins: a local text that does not parse, then a
    // bind failure, then a write that sent less than the whole request.
    if (!localText.isEmpty() && !local.setAddress(localText))
        failure = QStringLiteral("\"%1\" is not a local IPv4 address").arg(localText);
    else if (!m_sendSocket->bind(local, 0, QAbstractSocket::DontShareAddress))
        failure = m_sendSocket->errorString();
    else if (m_sendSocket->writeDatagram(request, QHostAddress(QHostAddress::Broadcast), kRequestPort) !=
             request.size())
        failure = m_sendSocket->errorString();

    if (failure.isEmpty()) {
        // Like the socket's own "data sent" event: later, not from inside the send.
        QMetaObject::invokeMethod(this, &DiscoveryProtocol::SendSocketDataSent, Qt::QueuedConnection);
    } else {
        m_sendSocket->abort(); // closed, so the next cycle can set its local address
        // The failure is signalled and not raised, so the caller still arms its timer and the next
        // cycle tries again.
        emit sendFailed(failure);
    }

    addTraceLine(QStringLiteral("Broadcast sent"));
}

bool DiscoveryProtocol::takeDatagram()
{
    if (!m_listenSocket->hasPendingDatagrams())
        return false;
    const qint64 size = m_listenSocket->pendingDatagramSize();
    // A fixed 1024-byte buffer is used. The size read before the call tells whether the datagram
    // was cut short.
    QByteArray buffer(kReplyBufferSize, '\0');
    QHostAddress sender;
    const qint64 read = m_listenSocket->readDatagram(buffer.data(), buffer.size(), &sender);
    // Longer than the buffer: dropped whole, like a read that fails.
    if (read < 0 || size > kReplyBufferSize)
        return false;
    // Only the bytes actually read are kept before the text is decoded.
    buffer.truncate(read);
    return takeReply(buffer, sender);
}

bool DiscoveryProtocol::takeReply(const QByteArray& bytes, const QHostAddress& sender)
{
    // The reply ends at its first NUL byte, when there is one; the bytes after it are ignored.
    const qsizetype nul = bytes.indexOf('\0');
    const QString reply = platform::fromWindows1252(nul >= 0 ? bytes.left(nul) : bytes);
    const QString address = dotted(sender);

    // Every datagram is counted and traced, even one that is not a reply.
    ++m_responseCounter;
    addTraceLine(QStringLiteral("Response ") + QString::number(m_responseCounter) + QStringLiteral(": ") + reply +
                 QStringLiteral("<>") + address);

    if (!reply.startsWith(kReplyPrefix, Qt::CaseSensitive))
        return false;
    // A reply with 'X' straight after the prefix counts as a reply but is not listed and takes no
    // part in the selection.
    if (reply.size() > kReplyPrefix.size() && reply[kReplyPrefix.size()] == QLatin1Char('X'))
        return true;

    const QString entry = address + QLatin1Char('=') + reply;
    // Entries include the sender's address and are compared ignoring case. The same server
    // answering twice is listed once, but the same reply from two addresses is listed twice.
    for (const QString& existing : std::as_const(m_serverList))
        if (existing.compare(entry, Qt::CaseInsensitive) == 0)
            return true;
    m_serverList.append(entry);

    // The default name is matched case-sensitively anywhere in the reply. The first match turns -1
    // into this entry's index, and a second match turns that index into -2.
    if (!m_defaultServerName.isEmpty() && reply.contains(m_defaultServerName, Qt::CaseSensitive)) {
        if (m_selectedIndex == -1)
            m_selectedIndex = static_cast<int>(m_serverList.size() - 1);
        else if (m_selectedIndex >= 0)
            m_selectedIndex = -2; // several matches: the user chooses (also for a third one)
    }
    return true;
}

void DiscoveryProtocol::SendSocketDataSent()
{
    // A send that failed was already aborted, so the queued call finds nothing to close.
    if (!sendSocketClosed())
        m_sendSocket->close();
}

bool DiscoveryProtocol::listenSocketClosed() const
{
    return m_listenSocket->state() == QAbstractSocket::UnconnectedState;
}

void DiscoveryProtocol::closeListenSocket()
{
    if (!listenSocketClosed())
        m_listenSocket->close();
}

bool DiscoveryProtocol::sendSocketClosed() const
{
    return m_sendSocket->state() == QAbstractSocket::UnconnectedState;
}

QString DiscoveryProtocol::parseEntry(int position, ServerEntry& fields) const
{
    // Positions outside the list, such as -1 or -2, give an empty address and leave the fields
    // alone.
    if (position < 0 || position >= m_serverList.size())
        return {};
    return parseServerListEntry(m_serverList.at(position), fields);
}

QString DiscoveryProtocol::displayText(int position) const
{
    // Outside the list, the text of an empty entry is shown: the backslashes and "  - " with no
    // name and no address.
    if (position < 0 || position >= m_serverList.size())
        return serverDisplayText(QString());
    return serverDisplayText(m_serverList.at(position));
}

void DiscoveryProtocol::addTraceLine(const QString& message)
{
    // Each line is stamped with the workstation's local time at the moment of the call.
    m_traceList.append(traceLine(QTime::currentTime(), message));
}

void DiscoveryProtocol::saveTrace() const
{
    try {
        platform::writeTextFile(traceFileName(), m_traceList, platform::missingDataFolder());
    } catch (const OrvError&) {
        // An unwritable folder must not keep the caller's evaluation from running.
    }
}

QString DiscoveryProtocol::traceFileName()
{
    return platform::logFile(QStringLiteral("SDTraceLog.txt"));
}

} // namespace orv::discovery
