// The command line's reading: which lines lead away from the window, the
// options of an export, and what is refused with which exit code.
#include "app/CommandLine.h"
#include "discovery/HeadlessSelection.h"
#include "platform/OrvError.h"
#include "tests/common/TestMain.h"

#include <QTest>

using orv::app::CommandLine;
using Mode = CommandLine::Mode;

// Registers the Mode enum with Qt's meta-type system, so it can be a column of mode_data and be
// fetched with QFETCH in mode.
Q_DECLARE_METATYPE(CommandLine::Mode)

class TestCommandLineParse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each _data slot fills a table, and the slot of the same name runs once per row. mode,
    // isoDate and serverAddress work this way; exportOptions has no table and runs once.
    void mode_data();
    void mode();
    void exportOptions();
    void isoDate_data();
    void isoDate();
    void serverAddress_data();
    void serverAddress();
};

// The rows show that only --export leaves the window. Without it, unknown options, Qt's own
// options and export options alone still give Window. --help and --version win over everything
// else. A refused export exits with 1, or with 2 when a date does not read.
void TestCommandLineParse::mode_data()
{
    QTest::addColumn<QStringList>("args"); // after the program's name
    QTest::addColumn<Mode>("mode");
    // mode() reads exitCode and error only in rows whose mode is Invalid; the other rows carry 0
    // and an empty text.
    QTest::addColumn<int>("exitCode");  // for Invalid
    QTest::addColumn<QString>("error"); // a part of the message, for Invalid

    QTest::newRow("nothing") << QStringList{} << Mode::Window << 0 << "";
    QTest::newRow("sample") << QStringList{"sample"} << Mode::Window << 0 << "";
    QTest::newRow("install demo") << QStringList{"install", "demo"} << Mode::Window << 0 << "";
    // Without an export an unknown option is not refused. Compare the row "export with an unknown
    // option", where the same option makes the line Invalid.
    QTest::newRow("unknown option") << QStringList{"--fast"} << Mode::Window << 0 << "";
    QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << Mode::Window << 0 << "";
    QTest::newRow("export options alone")
        << QStringList{"--dry-run", "--from", "2005-12-05"} << Mode::Window << 0 << "";
    // -h and -v are the short forms. The rows "help wins over export" and "help with an unknown
    // option" show that help is chosen before any export option is checked.
    QTest::newRow("help") << QStringList{"--help"} << Mode::Help << 0 << "";
    QTest::newRow("-h") << QStringList{"-h"} << Mode::Help << 0 << "";
    QTest::newRow("help wins over export") << QStringList{"--export", "f", "--help"} << Mode::Help << 0 << "";
    QTest::newRow("version") << QStringList{"--version"} << Mode::Version << 0 << "";
    QTest::newRow("-v") << QStringList{"-v"} << Mode::Version << 0 << "";
    QTest::newRow("help with an unknown option") << QStringList{"--help", "--fast"} << Mode::Help << 0 << "";
    QTest::newRow("export") << QStringList{"--export", "f"} << Mode::Export << 0 << "";
    QTest::newRow("export=") << QStringList{"--export=f"} << Mode::Export << 0 << "";
    // Long options are also accepted with a single dash, so -export and -dry-run read as --export
    // and --dry-run.
    QTest::newRow("single dash") << QStringList{"-export", "f", "-dry-run"} << Mode::Export << 0 << "";
    // An export needs a non-empty file name. A missing value and an empty value after '=' are both
    // refused with exit code 1, and the message names --export.
    QTest::newRow("export without its file") << QStringList{"--export"} << Mode::Invalid << 1 << "--export";
    QTest::newRow("export with an empty file") << QStringList{"--export="} << Mode::Invalid << 1 << "--export";
    // A repeated option is refused even when its values differ, as the rows for --export and
    // --from show.
    QTest::newRow("export twice") << QStringList{"--export", "a", "--export", "b"} << Mode::Invalid << 1
                                  << "more than once";
    QTest::newRow("from twice") << QStringList{"--export", "a", "--from", "2005-12-01", "--from", "2005-12-02"}
                                << Mode::Invalid << 1 << "more than once";
    QTest::newRow("export with an unknown option")
        << QStringList{"--export", "f", "--fast"} << Mode::Invalid << 1 << "fast";
    // A bare word after an export is refused, and the message points to --sample, so an export
    // takes the sample only as that flag.
    QTest::newRow("export with a positional sample")
        << QStringList{"--export", "f", "sample"} << Mode::Invalid << 1 << "--sample";
    // These are the only rows with exit code 2, and the message quotes the text as it was typed.
    // 2005-11-31 has the right shape but November has 30 days, so it is refused too.
    QTest::newRow("from not a date") << QStringList{"--export", "f", "--from", "12/05/2005"} << Mode::Invalid << 2
                                     << "--from \"12/05/2005\" is not a date";
    QTest::newRow("to not a day") << QStringList{"--export", "f", "--to", "2005-11-31"} << Mode::Invalid << 2
                                  << "--to \"2005-11-31\" is not a date";
    // A server address that does not parse exits with 1, not 2. Port 0 is refused, as
    // serverAddress_data also shows.
    QTest::newRow("server with a bad port") << QStringList{"--export", "f", "--server", "host:0"} << Mode::Invalid << 1
                                            << "\"host:0\" is not a server address";
}

void TestCommandLineParse::mode()
{
    QFETCH(QStringList, args);
    QFETCH(Mode, mode);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // parse takes the whole argument list including the program's name, so every row's args get
    // one prepended.
    const CommandLine line = CommandLine::parse(QStringList{"ferromont-export"} + args);
    QCOMPARE(line.mode(), mode);
    if (mode == Mode::Invalid) {
        QCOMPARE(line.errorExitCode(), exitCode);
        // The row holds only part of the message, so the check uses contains. On failure the full
        // message is printed.
        QVERIFY2(line.error().contains(error), qPrintable(line.error()));
    }
}

void TestCommandLineParse::exportOptions()
{
    // Sets every export option at once. 2004-02-29 is a leap day and reads as a date, and --server
    // splits "backoffice:22017" into an address and a port.
    const CommandLine line =
        CommandLine::parse({"ferromont-export", "--export", "/srv/ORVANTA.TXT", "--from", "2004-02-29", "--to",
                            "2004-03-01", "--sample", "--server", "backoffice:22017", "--allow-overlap", "--dry-run"});
    QCOMPARE(line.mode(), Mode::Export);
    const orv::app::ExportOptions& o = line.options();
    QCOMPARE(o.file, QStringLiteral("/srv/ORVANTA.TXT"));
    QCOMPARE(o.from, QDate(2004, 2, 29));
    QCOMPARE(o.to, QDate(2004, 3, 1));
    QVERIFY(o.sample && o.allowOverlap && o.dryRun);
    // server is an optional; it holds a value only when --server was given.
    QVERIFY(o.server);
    QCOMPARE(o.server->address, QStringLiteral("backoffice"));
    QCOMPARE(o.server->port, 22017);

    // With --export alone, from, to and server stay empty and all three flags stay false.
    const CommandLine plain = CommandLine::parse({"ferromont-export", "--export", "x"});
    QVERIFY(!plain.options().from && !plain.options().to && !plain.options().server);
    QVERIFY(!plain.options().sample && !plain.options().allowOverlap && !plain.options().dryRun);
}

// Only the strict form yyyy-MM-dd is read. Short fields, other separators, surrounding blanks, an
// appended time, digits other than 0–9 and days the calendar lacks (29 February 2025, month 13)
// are all refused.
void TestCommandLineParse::isoDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date"); // invalid: refused
    QTest::newRow("plain") << "2026-11-30" << QDate(2026, 11, 30);
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
    QTest::newRow("no leap day") << "2025-02-29" << QDate();
    QTest::newRow("month 13") << "2026-13-01" << QDate();
    QTest::newRow("one-digit month") << "2026-1-01" << QDate();
    QTest::newRow("two-digit year") << "26-11-30" << QDate();
    QTest::newRow("time attached") << "2026-11-30T00:00" << QDate();
    QTest::newRow("blank around") << " 2026-11-30" << QDate();
    QTest::newRow("slashes") << "2026/11/30" << QDate();
    // These digits spell the same date as the row "plain" in another script, and are still
    // refused.
    QTest::newRow("other digits") << QString::fromUtf8("٢٠٢٦-١١-٣٠") << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestCommandLineParse::isoDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    const std::optional<QDate> parsed = orv::app::parseIsoDate(text);
    // A valid date in the row means the parse must succeed and give exactly that date. An invalid
    // one means the parse must fail.
    QCOMPARE(parsed.has_value(), date.isValid());
    if (parsed)
        QCOMPARE(*parsed, date);
}

// Without a port the address gets 22007. A port must be 1 to 65535 written in plain digits with no
// sign. An empty host, an empty port and a blank inside the text are refused.
void TestCommandLineParse::serverAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::newRow("address") << "192.168.1.20"
                             << "192.168.1.20" << 22007;
    QTest::newRow("name") << "backoffice"
                          << "backoffice" << 22007;
    QTest::newRow("with port") << "192.168.1.20:22017"
                               << "192.168.1.20" << 22017;
    QTest::newRow("highest port") << "h:65535"
                                  << "h" << 65535;
    QTest::newRow("port 0") << "h:0"
                            << "" << 0;
    QTest::newRow("port too high") << "h:65536"
                                   << "" << 0;
    QTest::newRow("port not a number") << "h:http"
                                       << "" << 0;
    QTest::newRow("signed port") << "h:+22007"
                                 << "" << 0;
    QTest::newRow("colon without port") << "h:"
                                        << "" << 0;
    QTest::newRow("port alone") << ":22007"
                                << "" << 0;
    QTest::newRow("empty") << ""
                           << "" << 0;
    QTest::newRow("blank inside") << "back office"
                                  << "" << 0;
}

void TestCommandLineParse::serverAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(int, port);
    // An empty expected address marks a refused row: parse must throw OrvError, and nothing else
    // is compared.
    if (address.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(orv::OrvError, orv::discovery::ServerAddress::parse(text));
        return;
    }
    const auto server = orv::discovery::ServerAddress::parse(text);
    QCOMPARE(server.address, address);
    QCOMPARE(server.port, port);
}

ORV_TEST_GUILESS_MAIN(TestCommandLineParse)
#include "tst_commandlineparse.moc"
