/*
 * Answers UDP discovery requests for one database server. start checks the options with
 * replyProblem and binds the socket, after which readPending takes each datagram: replyFor checks
 * the request prefix, asks isRegistered about the code after it unless exclusion is forced, and
 * replyText builds the answer. The reply goes to the sender's address but on the configured reply
 * port. isRegistered reads either the fixed code list or, when a registry host is set, the
 * database on every request; if the registry cannot be read, no reply is sent at all.
 */
#include "server/responder/Responder.h"

#include <QNetworkDatagram>

#include <mysql.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {
// A request must begin with exactly these bytes; everything after them is the code.
const QByteArray kRequestPrefix = "Helloooo dbserver:";

void logLine(const QString& line)
{
    std::fprintf(stderr, "orv-dbs-responder: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

Responder::Responder(ResponderOptions options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    // Connected before start binds the socket; no datagrams arrive until then.
    connect(&m_socket, &QUdpSocket::readyRead, this, &Responder::readPending);
}

std::optional<QString> Responder::replyProblem(const ResponderOptions& options)
{
    // The workstation takes the name up to the first "`", the database port up
    // to the first "~" and the second port up to the first "#": a name holding
    // one of them would shift the fields and make every reply unusable.
    for (const char separator : {'`', '~', '#'})
        if (options.name.contains(QLatin1Char(separator)))
            return QStringLiteral("the server name \"%1\" must not contain \"%2\"")
                .arg(options.name, QString(QLatin1Char(separator)));
    // A NUL byte ends the reply on the workstation; replies are 8-bit text.
    for (const QString& text : {options.name, options.extra}) {
        if (text.contains(QChar(0)))
            return QStringLiteral("the reply texts must not contain a NUL character");
        // A Latin-1 round trip changes any character outside Latin-1 (for example, "€" comes back
        // as "?"), so a mismatch means the text cannot be sent unchanged.
        if (QString::fromLatin1(text.toLatin1()) != text)
            return QStringLiteral("\"%1\" cannot be sent as 8-bit text").arg(text);
    }
    // Non-numeric port text from the command line arrives here as 0 and fails this check.
    for (const int port : {options.dbPort, options.secondPort})
        if (port < 1 || port > 65535)
            return QStringLiteral("%1 is not a port number (1 to 65535)").arg(port);
    // The workstation drops a reply longer than its 1024-byte buffer; the one
    // with the exclusion mark is the longer of the two.
    const qsizetype size = replyText(options, false).size();
    // With the default ports, the fixed parts take 22 bytes, so the name and extra text together
    // may use about 1000 bytes.
    if (size > 1024)
        return QStringLiteral("the reply would be %1 bytes long; the workstation reads at most 1024").arg(size);
    return std::nullopt;
}

QByteArray Responder::replyText(const ResponderOptions& options, bool registered)
{
    // Registered codes get "dbsFound:", others "dbsFoundX:".
    QByteArray reply = registered ? "dbsFound:" : "dbsFoundX:";
    // Name "POS1" with the default ports and no extra text gives "dbsFound:POS1`22007~22008".
    reply += options.name.toLatin1() + '`' + QByteArray::number(options.dbPort) + '~' +
             QByteArray::number(options.secondPort);
    if (!options.extra.isEmpty())
        reply += '#' + options.extra.toLatin1();
    return reply;
}

void Responder::start()
{
    // Checked before binding, so options that cannot make a reply never start listening.
    if (const std::optional<QString> problem = replyProblem(m_options))
        throw std::runtime_error(QStringLiteral("cannot answer discovery requests: %1").arg(*problem).toStdString());
    // ShareAddress lets other sockets bind the same address and port alongside this one.
    if (!m_socket.bind(QHostAddress(m_options.listenAddress), m_options.listenPort, QUdpSocket::ShareAddress))
        throw std::runtime_error(QStringLiteral("cannot listen on %1:%2: %3")
                                     .arg(m_options.listenAddress)
                                     .arg(m_options.listenPort)
                                     .arg(m_socket.errorString())
                                     .toStdString());
    logLine(QStringLiteral("listening on %1:%2 as \"%3\"")
                .arg(m_options.listenAddress)
                .arg(m_options.listenPort)
                .arg(m_options.name));
}

std::optional<QByteArray> Responder::replyFor(const QByteArray& request)
{
    if (!request.startsWith(kRequestPrefix))
        return std::nullopt;
    // Every byte after the prefix becomes part of the code, including any trailing newline.
    const QString code = QString::fromLatin1(request.mid(kRequestPrefix.size()));
    // With exclude set, the registry is never consulted and every reply carries the exclusion
    // mark.
    bool registered = !m_options.exclude;
    if (registered) {
        const std::optional<bool> known = isRegistered(code);
        if (!known)
            return std::nullopt; // without its registry the server cannot say; stay silent
        registered = *known;
    }
    return replyText(m_options, registered);
}

std::optional<bool> Responder::isRegistered(const QString& code)
{
    if (m_options.registryHost.isEmpty())
        return m_options.registered.contains(code, Qt::CaseInsensitive);

    MYSQL* db = mysql_init(nullptr);
    // The connect timeout bounds the wait; the lookup runs inside readPending, so a slow registry
    // holds up every datagram still queued.
    unsigned int timeout = 5;
    mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const QByteArray host = m_options.registryHost.toUtf8();
    const QByteArray user = m_options.registryUser.toUtf8();
    const QByteArray password = m_options.registryPassword.toUtf8();
    std::optional<bool> result;
    // No default database is selected; the query names its schema itself.
    if (!mysql_real_connect(db, host.constData(), user.constData(), password.constData(), nullptr,
                            static_cast<unsigned>(m_options.registryPort), nullptr, 0)) {
        logLine(QStringLiteral("registry not readable: %1").arg(QString::fromUtf8(mysql_error(db))));
        mysql_close(db);
        return result;
    }
    MYSQL_STMT* stmt = mysql_stmt_init(db);
    // The code is passed as a bound parameter, so its text is never spliced into the SQL.
    const char* sql = "SELECT 1 FROM `Server Procedures`.`AppRegistry` WHERE `Code` = ?";
    QByteArray codeBytes = code.toUtf8();
    MYSQL_BIND param;
    std::memset(&param, 0, sizeof param);
    param.buffer_type = MYSQL_TYPE_STRING;
    // The parameter buffer points into codeBytes, which stays alive until the statement is closed.
    param.buffer = codeBytes.data();
    param.buffer_length = static_cast<unsigned long>(codeBytes.size());
    if (mysql_stmt_prepare(stmt, sql, std::strlen(sql)) == 0 && mysql_stmt_bind_param(stmt, &param) == 0 &&
        mysql_stmt_execute(stmt) == 0 && mysql_stmt_store_result(stmt) == 0) {
        result = mysql_stmt_num_rows(stmt) > 0;
    } else {
        // Any failed step leaves result empty, so replyFor stays silent for this request.
        logLine(QStringLiteral("registry query failed: %1").arg(QString::fromUtf8(mysql_stmt_error(stmt))));
    }
    mysql_stmt_close(stmt);
    mysql_close(db);
    return result;
}

void Responder::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        // Only the first 2048 bytes of a datagram are read.
        const QNetworkDatagram datagram = m_socket.receiveDatagram(2048);
        // The sender is reduced to its IPv4 form, so both the log and the reply use a dotted
        // address.
        const QHostAddress sender(datagram.senderAddress().toIPv4Address());
        logLine(QStringLiteral("request from %1:%2: \"%3\"")
                    .arg(sender.toString())
                    .arg(datagram.senderPort())
                    .arg(QString::fromLatin1(datagram.data())));
        const std::optional<QByteArray> reply = replyFor(datagram.data());
        if (!reply) {
            logLine(QStringLiteral("no reply"));
            continue;
        }
        // The reply goes to replyPort, not to the port the request came from.
        const qint64 sent = m_socket.writeDatagram(*reply, sender, static_cast<quint16>(m_options.replyPort));
        // A failed send is only logged; the loop goes on with the next datagram.
        logLine(QStringLiteral("reply to %1:%2: \"%3\"%4")
                    .arg(sender.toString())
                    .arg(m_options.replyPort)
                    .arg(QString::fromLatin1(*reply))
                    .arg(sent < 0 ? QStringLiteral(" (failed: %1)").arg(m_socket.errorString()) : QString()));
    }
}
