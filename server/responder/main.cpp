/*
 * Command-line entry point for the discovery responder. It reads each option into a
 * ResponderOptions, starts the Responder, and runs the event loop, which delivers incoming
 * datagrams. The option defaults repeat the field defaults of ResponderOptions. If start fails,
 * the process prints the reason and exits with status 1 before the loop begins.
 */
#include "server/responder/Responder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSysInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orv-dbs-responder"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Answers discovery requests (\"Helloooo dbserver:\" + code, UDP 22009) for one POS database server."));
    parser.addHelpOption();
    const QCommandLineOption name({"n", "name"}, "Server name in the reply (default: the host name).", "name");
    const QCommandLineOption dbPort("db-port", "Database port in the reply (default 22007).", "port", "22007");
    const QCommandLineOption secondPort("second-port", "Second port in the reply (default 22008).", "port", "22008");
    const QCommandLineOption extra("extra", "Extra text after \"#\" in the reply.", "text");
    const QCommandLineOption exclude("exclude", "Always answer with the exclusion mark (dbsFoundX).");
    const QCommandLineOption registered("registered",
                                        "Comma-separated codes registered here (default ORV); "
                                        "ignored when --registry-host is given.",
                                        "codes", "ORV");
    const QCommandLineOption registryHost("registry-host", "Read the registry from this database server.", "host");
    const QCommandLineOption registryPort("registry-port", "Port of that server (default 22007).", "port", "22007");
    const QCommandLineOption registryUser("registry-user", "User for the registry (default NBoie).", "user", "NBoie");
    const QCommandLineOption registryPassword("registry-password", "Password for the registry.", "password", "hobtral");
    const QCommandLineOption listenAddress("listen-address", "Address to listen on (default 0.0.0.0).", "address",
                                           "0.0.0.0");
    const QCommandLineOption listenPort("listen-port", "UDP port to listen on (default 22009).", "port", "22009");
    const QCommandLineOption replyPort("reply-port", "UDP port replies go to (default 22010).", "port", "22010");
    parser.addOptions({name, dbPort, secondPort, extra, exclude, registered, registryHost, registryPort, registryUser,
                       registryPassword, listenAddress, listenPort, replyPort});
    parser.process(app);

    ResponderOptions options;
    // Without --name, the reply carries the machine's host name in upper case.
    options.name = parser.isSet(name) ? parser.value(name) : QSysInfo::machineHostName().toUpper();
    // toInt gives 0 for non-numeric text; start rejects a 0 in either reply port through
    // replyProblem.
    options.dbPort = parser.value(dbPort).toInt();
    options.secondPort = parser.value(secondPort).toInt();
    options.extra = parser.value(extra);
    options.exclude = parser.isSet(exclude);
    // Empty entries are dropped: "ORV,,POS" gives ORV and POS, and an empty value registers no
    // code at all.
    options.registered = parser.value(registered).split(',', Qt::SkipEmptyParts);
    // Empty unless --registry-host is given, and then isRegistered uses the list above.
    options.registryHost = parser.value(registryHost);
    options.registryPort = parser.value(registryPort).toInt();
    options.registryUser = parser.value(registryUser);
    options.registryPassword = parser.value(registryPassword);
    options.listenAddress = parser.value(listenAddress);
    options.listenPort = parser.value(listenPort).toInt();
    options.replyPort = parser.value(replyPort).toInt();

    // Lives on main's stack so it stays alive for the whole of app.exec.
    Responder responder(options);
    try {
        responder.start();
    } catch (const std::exception& e) {
        // Prefixed the same way as the responder's own log lines.
        std::fprintf(stderr, "orv-dbs-responder: %s\n", e.what());
        return 1;
    }
    // Returns only when the application quits.
    return app.exec();
}
