#include "Responder.h"

#include <QNetworkDatagram>

#include <mysql.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {
const QByteArray kRequestPrefix = "Helloooo dbserver:";

void logLine(const QString& line)
{
    std::fprintf(stderr, "orv-dbs-responder: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

Responder::Responder(ResponderOptions options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &Responder::readPending);
}

void Responder::start()
{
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
    const QString code = QString::fromLatin1(request.mid(kRequestPrefix.size()));
    bool registered = !m_options.exclude;
    if (registered) {
        const std::optional<bool> known = isRegistered(code);
        if (!known)
            return std::nullopt; // without its registry the server cannot say; stay silent
        registered = *known;
    }
    QByteArray reply = registered ? "dbsFound:" : "dbsFoundX:";
    reply += m_options.name.toLatin1() + '`' + QByteArray::number(m_options.dbPort) + '~' +
             QByteArray::number(m_options.secondPort);
    if (!m_options.extra.isEmpty())
        reply += '#' + m_options.extra.toLatin1();
    return reply;
}

std::optional<bool> Responder::isRegistered(const QString& code)
{
    if (m_options.registryHost.isEmpty())
        return m_options.registered.contains(code, Qt::CaseInsensitive);

    MYSQL* db = mysql_init(nullptr);
    unsigned int timeout = 5;
    mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const QByteArray host = m_options.registryHost.toUtf8();
    const QByteArray user = m_options.registryUser.toUtf8();
    const QByteArray password = m_options.registryPassword.toUtf8();
    std::optional<bool> result;
    if (!mysql_real_connect(db, host.constData(), user.constData(), password.constData(), nullptr,
                            static_cast<unsigned>(m_options.registryPort), nullptr, 0)) {
        logLine(QStringLiteral("registry not readable: %1").arg(QString::fromUtf8(mysql_error(db))));
        mysql_close(db);
        return result;
    }
    MYSQL_STMT* stmt = mysql_stmt_init(db);
    const char* sql = "SELECT 1 FROM `Server Procedures`.`AppRegistry` WHERE `Code` = ?";
    QByteArray codeBytes = code.toUtf8();
    MYSQL_BIND param;
    std::memset(&param, 0, sizeof param);
    param.buffer_type = MYSQL_TYPE_STRING;
    param.buffer = codeBytes.data();
    param.buffer_length = static_cast<unsigned long>(codeBytes.size());
    if (mysql_stmt_prepare(stmt, sql, std::strlen(sql)) == 0 && mysql_stmt_bind_param(stmt, &param) == 0 &&
        mysql_stmt_execute(stmt) == 0 && mysql_stmt_store_result(stmt) == 0) {
        result = mysql_stmt_num_rows(stmt) > 0;
    } else {
        logLine(QStringLiteral("registry query failed: %1").arg(QString::fromUtf8(mysql_stmt_error(stmt))));
    }
    mysql_stmt_close(stmt);
    mysql_close(db);
    return result;
}

void Responder::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram(2048);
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
        const qint64 sent = m_socket.writeDatagram(*reply, sender, static_cast<quint16>(m_options.replyPort));
        logLine(QStringLiteral("reply to %1:%2: \"%3\"%4")
                    .arg(sender.toString())
                    .arg(m_options.replyPort)
                    .arg(QString::fromLatin1(*reply))
                    .arg(sent < 0 ? QStringLiteral(" (failed: %1)").arg(m_socket.errorString()) : QString()));
    }
}
