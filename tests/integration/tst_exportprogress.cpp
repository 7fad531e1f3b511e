// The export run as a person follows, stops and checks it, against a real
// POS data server from the kit with real dialogs offscreen: the progress
// window on a long walk and never on a short one, Cancel while the server
// still gathers the rows and while they stream, the left-out figures
// behind the completion box's "Show Details...", and the preview whose
// table is the file that the export then writes. Two scratch databases of
// the shared kit: the crafted rows with every kind of left-out row, and a
// large result.
#include "export/PreviewTableModel.h"
#include "export/QueryExportRows.h"
#include "export/widgets/BackgroundWalk.h"
#include "export/widgets/ExportProgressWindow.h"
#include "export/widgets/ExportRun.h"
#include "export/widgets/Preview.h"
#include "platform/DateTimeValue.h"
#include "platform/IniFile.h"
#include "platform/OrvError.h"
#include "platform/PrintableText.h"
#include "platform/TextFile.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/CraftedExportRows.h"
#include "tests/common/KitSql.h"
#include "tests/common/ModalStep.h"
#include "tests/common/ProgramFolder.h"
#include "tests/common/ProgramLogin.h"
#include "tests/common/ScratchDatabase.h"
#include "tests/common/SilentRelay.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"
#include "ui_ExportProgressWindow.h"
#include "ui_Preview.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include <thread>

using orv::OrvError;
using orv::platform::FileDialogs;
using orv::platform::MessageBoxes;
using orv::testsupport::ModalStep;
using orv::testsupport::ProgramFolder;
using orv::testsupport::ProgramLogin;
using namespace orv::exporting;

namespace {

const QString Crafted = QStringLiteral("ORV Export Left Out");
const QString Large = QStringLiteral("ORV Export Large");
// Enough rows that the walk takes well over the half second before the
// progress window shows, and that rows still stream when Cancel is pressed.
const int LargeItems = 300000;

double day(int y, int m, int d)
{
    return orv::platform::dateValue(QDate(y, m, d));
}

const ExportRunDates CraftedRange{day(2005, 12, 5), day(2005, 12, 7), day(2005, 12, 20)};
const ExportRunDates LargeRange{day(2005, 12, 1), day(2005, 12, 19), day(2005, 12, 20)};

// The preview's table as the file's lines: PLU code, quantity and amount
// as the table shows them, joined by commas.
QStringList previewRows(TformPreview& preview)
{
    const QAbstractItemModel* table = preview.ui().tblPreview->model();
    QStringList lines;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 3; ++column)
            cells << table->index(row, column).data().toString();
        lines << cells.join(QLatin1Char(','));
    }
    return lines;
}

TformExportProgress* visibleProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = dynamic_cast<TformExportProgress*>(w); progress && progress->isVisible())
            return progress;
    return nullptr;
}

// Watches, from timers of the main thread's event loop, whether the
// progress window ever shows and what its figures said.
class ProgressWatch
{
public:
    ProgressWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (TformExportProgress* w = visibleProgressWindow()) {
                seen = true;
                items.append(w->ui().labItems->text());
                elapsed.append(w->ui().labElapsed->text());
            }
        });
        m_timer.start(5);
    }
    bool seen = false;
    QStringList items;
    QStringList elapsed;

private:
    QTimer m_timer;
};

// Parses the progress window's grouped figure ("300,000").
qint64 figure(const QString& text)
{
    return QLocale().toLongLong(text);
}

} // namespace

class TestExportProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void progressOnlyOnALongWalk_data();
    void progressOnlyOnALongWalk();
    void cancelWhileTheServerGathers();
    void cancelWhileRowsStream();
    void queryInterruptBreaksOffAWait();
    void leftOutFigures_data();
    void leftOutFigures();
    void leftOutFiguresBesideTheExportQuery_data();
    void leftOutFiguresBesideTheExportQuery();
    void previewTableIsTheFile_data();
    void previewTableIsTheFile();
    void previewListsOpenOrdersAndWritesNothing();
    void previewLeavesOutUnwritableCodes();

private:
    bool admin(const QString& sql) { return runKitSql(m_kitDir, sql); }
    void useDatabase(const QString& name);
    void writeOldFile();
    ExportRun::Outcome run(const ExportRunDates& dates);

    QString m_kitDir;
    std::optional<ScratchDatabase> m_crafted;
    std::optional<ScratchDatabase> m_large;
    std::unique_ptr<orv::testsupport::ProgramLogin> m_login;
    std::unique_ptr<orv::db::Query> m_query;
    std::optional<ProgramFolder> m_exeDir;
    std::unique_ptr<QTemporaryDir> m_outDir;
    QString m_target;
    QList<double> m_storedDates;
    double m_lastExportDate = 0; // as the server would hold it
    QLocale m_savedLocale;
};

void TestExportProgress::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT") || qEnvironmentVariableIsEmpty("ORV_TEST_KIT_DIR"))
        ORV_SKIP("needs the POS data server kit with administrator access (scripts/test)");
    m_kitDir = qEnvironmentVariable("ORV_TEST_KIT_DIR");
    QVERIFY(m_crafted.emplace(m_kitDir, Crafted)
                .create(orv::testdata::craftedDataSql() + orv::testdata::craftedLeftOutSql()));
    QVERIFY(m_large.emplace(m_kitDir, Large)
                .create(QStringLiteral(R"SQL(
INSERT INTO "Product" ("Code", "PLU Code") SELECT seq, CONCAT('P', LPAD(seq, 5, '0')) FROM seq_1_to_2000;
INSERT INTO "Order" ("Number", "Business Day", "Status")
    SELECT seq, DATE_ADD('2005-12-01', INTERVAL seq % 19 DAY), 'Closed' FROM seq_1_to_20000;
INSERT INTO "OrderItems" ("Order Number", "Product", "Quantity", "Amount", "Receipt Description")
    SELECT 1 + seq % 20000, 1 + seq % 2000, 1, 1.25, 'An item with a description' FROM seq_1_to_%1;
)SQL")
                            .arg(LargeItems)));

    // Connected by each test to the database it needs (useDatabase).
    m_login = std::make_unique<ProgramLogin>(ProgramLogin::testKitHost(), ProgramLogin::testKitPort(), QString(), 120);
    m_query = std::make_unique<orv::db::Query>();
}

void TestExportProgress::cleanupTestCase()
{
    m_query.reset();
    m_login.reset();
    m_large.reset();
    m_crafted.reset();
}

void TestExportProgress::init()
{
    m_exeDir.emplace();
    m_outDir = std::make_unique<QTemporaryDir>();
    m_target = m_outDir->filePath(QStringLiteral("ORVANTA.TXT"));
    m_storedDates.clear();
    m_lastExportDate = 0;
    m_savedLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestExportProgress::cleanup()
{
    QLocale::setDefault(m_savedLocale);
    m_exeDir.reset();
    m_outDir.reset();
}

void TestExportProgress::useDatabase(const QString& name)
{
    m_query->close();
    m_login->database.disconnect();
    m_login->database.setRemoteDatabase(name);
    m_login->database.connect();
}

void TestExportProgress::writeOldFile()
{
    QFile old(m_target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("last week's export\r\n");
}

ExportRun::Outcome TestExportProgress::run(const ExportRunDates& dates)
{
    FileDialogs::setNextFileName(m_target);
    ExportRun exportRun(
        *m_query, [this](const QString&) { return m_lastExportDate; },
        [this](const QString&, double value) { m_storedDates.append(value); });
    return exportRun.run(dates);
}

void TestExportProgress::progressOnlyOnALongWalk_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("longWalk");
    QTest::newRow("short walk") << Crafted << false;
    QTest::newRow("long walk") << Large << true;
}

void TestExportProgress::progressOnlyOnALongWalk()
{
    QFETCH(QString, database);
    QFETCH(bool, longWalk);
    useDatabase(database);
    const ProgressWatch watch;
    const ExportRunDates dates = longWalk ? LargeRange : CraftedRange;
    QCOMPARE(run(dates), ExportRun::Outcome::Completed);
    QCOMPARE(watch.seen, longWalk);
    if (longWalk) {
        // The figures moved while the window was up, and it went before the
        // completion box.
        QVERIFY2(watch.items.size() > 2, qPrintable(watch.items.join(' ')));
        QVERIFY(figure(watch.items.last()) > 0);
        QVERIFY(!visibleProgressWindow());
    }
    QCOMPARE(MessageBoxes::takeShown().size(), 1);
    QCOMPARE(m_storedDates.size(), 1);
}

void TestExportProgress::cancelWhileTheServerGathers()
{
    useDatabase(Crafted);
    writeOldFile();
    // A session of the server's administrator holds a write lock on the
    // items for a while: the walk waits for the server all that time.
    QProcess locker;
    locker.start(kitScript(), {QStringLiteral("sql"), QStringLiteral("--dir"), m_kitDir});
    QVERIFY(locker.waitForStarted());
    locker.write(
        QStringLiteral("USE \"%1\"; LOCK TABLES \"OrderItems\" WRITE; SELECT SLEEP(12);\n").arg(Crafted).toUtf8());
    locker.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QString out;
            runKitSql(m_kitDir,
                      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP(12)%'", &out);
            return out == QStringLiteral("1");
        }(),
        20000);

    QStringList statusSeen;
    QStringList elapsedSeen;
    const ModalStep cancel([&](QWidget* w) {
        auto* progress = dynamic_cast<TformExportProgress*>(w);
        QVERIFY(progress);
        // Still waiting: the elapsed time goes on while no row has come.
        QTRY_VERIFY_WITH_TIMEOUT(progress->ui().labElapsed->text() != QStringLiteral("0:00"), 5000);
        statusSeen << progress->ui().labStatus->text();
        elapsedSeen << progress->ui().labElapsed->text();
        QCOMPARE(progress->ui().labItems->text(), QStringLiteral("0"));
        QTest::mouseClick(progress->ui().btnCancel, Qt::LeftButton);
    });
    QCOMPARE(run(CraftedRange), ExportRun::Outcome::WalkCancelled);
    // The run ended while the server still held the lock: Cancel broke off
    // the wait rather than waiting for the server.
    QCOMPARE(locker.state(), QProcess::Running);
    QCOMPARE(statusSeen, QStringList{"Waiting for the server to gather the order items..."});

    QCOMPARE(fileBytes(m_target), QByteArray("last week's export\r\n"));
    QCOMPARE(folderEntries(m_outDir->path()), QStringList{"ORVANTA.TXT"});
    QVERIFY(m_storedDates.isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // The file name was remembered before the walk, as always.
    QCOMPARE(orv::platform::IniFile(m_exeDir->filePath(QStringLiteral("setup.ini")))
                 .readString(QStringLiteral("Setup"), QStringLiteral("Export Filename"), QString()),
             m_target);
    QVERIFY(locker.waitForFinished(30000));

    // The same query and session export again once the server is free.
    QCOMPARE(run(CraftedRange), ExportRun::Outcome::Completed);
    QCOMPARE(fileBytes(m_target), orv::testdata::craftedFile('.'));
}

void TestExportProgress::cancelWhileRowsStream()
{
    useDatabase(Large);
    writeOldFile();
    // The walk's rows come through a relay at a pace no walk can outrun (a
    // few seconds for them all), so the walk still streams when the click
    // lands, however busy the machine. The walk opens its own connection on
    // the session's address, so only the walk goes through it.
    SilentRelay slowLine{quint16(ProgramLogin::testKitPort())};
    QVERIFY(slowLine.port());
    slowLine.paceFromServer(2 * 1024 * 1024);
    m_login->session.setRemotePort(slowLine.port());
    const auto kitPortAgain = qScopeGuard([this] { m_login->session.setRemotePort(ProgramLogin::testKitPort()); });
    qint64 walkedAtCancel = 0;
    const ModalStep cancel([&](QWidget* w) {
        auto* progress = dynamic_cast<TformExportProgress*>(w);
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(progress->ui().labItems->text() != QStringLiteral("0"), 60000);
        walkedAtCancel = figure(progress->ui().labItems->text());
        QTest::mouseClick(progress->ui().btnCancel, Qt::LeftButton);
        QVERIFY(!progress->ui().btnCancel->isEnabled());
        QCOMPARE(progress->ui().labStatus->text(), QStringLiteral("Cancelling..."));
    });
    QCOMPARE(run(LargeRange), ExportRun::Outcome::WalkCancelled);
    QVERIFY(walkedAtCancel > 0);
    QVERIFY(walkedAtCancel < LargeItems);

    QCOMPARE(fileBytes(m_target), QByteArray("last week's export\r\n"));
    QCOMPARE(folderEntries(m_outDir->path()), QStringList{"ORVANTA.TXT"});
    QVERIFY(m_storedDates.isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QVERIFY(!visibleProgressWindow());
}

void TestExportProgress::queryInterruptBreaksOffAWait()
{
    useDatabase(Crafted);
    orv::db::Query query;
    query.setDatabaseName(QStringLiteral("AppDatabase"));
    query.setSessionName(QStringLiteral("RemoteSession"));
    query.setUnidirectional(true);
    query.sql() << QStringLiteral("SELECT SLEEP(20) AS \"Slept\"");
    std::atomic<bool> done{false};
    QString error;
    std::thread worker([&] {
        try {
            query.open();
            query.fieldByName(QStringLiteral("Slept")).asInteger();
        } catch (const OrvError& e) {
            error = e.message();
        }
        done = true;
    });
    QTest::qWait(300);
    while (!done) {
        query.interrupt();
        QTest::qWait(20);
    }
    worker.join();
    // An uninterrupted sleep gives a row; the interrupted one a lost connection.
    QVERIFY2(error.contains(QStringLiteral("Lost connection")), qPrintable(error));
    query.close();
    // Nothing left behind: the query opens again.
    query.sql() = QStringList{QStringLiteral("SELECT 1 AS \"One\"")};
    query.open();
    QCOMPARE(query.fieldByName(QStringLiteral("One")).asInteger(), 1);
}

void TestExportProgress::leftOutFigures_data()
{
    orv::testdata::addDecimalSymbolRows();
}

void TestExportProgress::leftOutFigures()
{
    QFETCH(QLocale, locale);
    QFETCH(char, decimal);
    QLocale::setDefault(locale);
    useDatabase(Crafted);
    QCOMPARE(run(CraftedRange), ExportRun::Outcome::Completed);
    // Left-out rows change nothing in the file.
    QCOMPARE(fileBytes(m_target), orv::testdata::craftedFile(decimal));

    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Kind::Information);
    QCOMPARE(shown[0].title, QStringLiteral("Information"));
    // The completion box keeps its text; the figures are its details.
    QCOMPARE(shown[0].text, QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: 10\nOrder Items "
                                           "Exported: 20"));
    const QString d = QString(QLatin1Char(decimal));
    QCOMPARE(shown[0].details.split(QLatin1Char('\n')),
             (QStringList{QStringLiteral("Export file: ") + QDir::toNativeSeparators(m_target),
                          QStringLiteral("Decimal symbol in the file: \"") + d +
                              (decimal == ',' ? QStringLiteral("\" (comma)") : QStringLiteral("\" (point)")),
                          QStringLiteral("Items without a PLU code: 6, amount 107") + d + QStringLiteral("50"),
                          QStringLiteral("Items skipped as \"No\" modifiers: 9, amount 21") + d + QStringLiteral("00"),
                          QStringLiteral("Items whose quantity did not count: 2"),
                          QStringLiteral("Voided orders in the range: 2")}));
}

void TestExportProgress::leftOutFiguresBesideTheExportQuery_data()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("crafted rows") << Crafted;
    QTest::newRow("sample data") << QStringLiteral("ORV Sample");
}

// The left-out count runs beside the export query now: the lines and every
// figure are those of the count run first and the export query after it.
void TestExportProgress::leftOutFiguresBesideTheExportQuery()
{
    QFETCH(QString, database);
    useDatabase(database);
    ExportRunDates range = CraftedRange;
    if (database != Crafted) {
        m_query->sql() = QStringList{
            QStringLiteral(R"(SELECT MIN("Business Day") AS "First", MAX("Business Day") AS "Last" FROM "Order")")};
        m_query->setUnidirectional(false);
        m_query->open();
        range.startDate = m_query->fieldByName(QStringLiteral("First")).asDateTime();
        range.endDate = m_query->fieldByName(QStringLiteral("Last")).asDateTime();
        m_query->close();
    }
    const QString point = QStringLiteral(".");

    // One after the other.
    LeftOutFigures server;
    countLeftOutOnServer(*m_query, range.startDate, range.endDate, server);
    OpenExportQuery(*m_query, range.startDate, range.endDate);
    QueryExportRows rows(*m_query);
    WalkOptions options;
    options.countLeftOut = true;
    QStringList linesBefore;
    ExportCounts before = walkExport(
        rows, [&](const ExportLine& line) { linesBefore << line.text.toString(); }, point, options);
    m_query->close();
    before.leftOut.noPluCodeItems = server.noPluCodeItems;
    before.leftOut.noPluCodeAmount = server.noPluCodeAmount;
    before.leftOut.voidedOrders = server.voidedOrders;

    // Side by side, as an export runs.
    orv::db::Query leftOutQuery;
    ExportProgress progress;
    QStringList linesNow;
    const ExportCounts now = walkExportQuery(
        *m_query, leftOutQuery, range.startDate, range.endDate, progress,
        [&](ExportRowSource& walked, const WalkOptions& walkOptions) {
            return walkExport(
                walked, [&](const ExportLine& line) { linesNow << line.text.toString(); }, point, walkOptions);
        });

    QVERIFY(before.leftOut.noPluCodeItems > 0);
    QVERIFY(before.leftOut.voidedOrders > 0);
    QCOMPARE(now.leftOut.serverFiguresError, QString());
    QCOMPARE(linesNow, linesBefore);
    QCOMPARE(now.pluCodes, before.pluCodes);
    QCOMPARE(now.orderItems, before.orderItems);
    QCOMPARE(leftOutLines(now.leftOut, point), leftOutLines(before.leftOut, point));
}

void TestExportProgress::previewTableIsTheFile_data()
{
    leftOutFigures_data();
}

void TestExportProgress::previewTableIsTheFile()
{
    QFETCH(QLocale, locale);
    QFETCH(char, decimal);
    QLocale::setDefault(locale);
    useDatabase(Crafted);
    BackgroundWalk runner;
    QStringList tableLines;
    QString copied;
    QStringList leftOut;
    const ModalStep look([&](QWidget* w) {
        auto* preview = dynamic_cast<TformPreview*>(w);
        QVERIFY(preview);
        tableLines = previewRows(*preview);
        QTest::mouseClick(preview->ui().btnCopy, Qt::LeftButton);
        copied = QGuiApplication::clipboard()->text();
        leftOut = preview->ui().labLeftOut->text().split(QLatin1Char('\n'));
        QVERIFY(!preview->ui().edWarnings->isVisibleTo(preview));
        QTest::mouseClick(preview->ui().btnExport, Qt::LeftButton);
    });
    ExportRunDates dates = CraftedRange;
    QVERIFY(showExportPreview(
        *m_query, dates, [this](const QString&) { return m_lastExportDate; }, runner));
    // Nothing written by the preview.
    QVERIFY(folderEntries(m_outDir->path()).isEmpty());
    QVERIFY(!QFile::exists(m_exeDir->filePath(QStringLiteral("setup.ini"))));
    QVERIFY(m_storedDates.isEmpty());

    QCOMPARE(run(dates), ExportRun::Outcome::Completed);
    // The table holds the file's lines, its amounts with two decimals like
    // its quantities, in the regional settings' form.
    QCOMPARE(fileBytes(m_target), orv::testdata::craftedFile(decimal));
    QCOMPARE(tableLines, orv::testdata::craftedPreviewRows(decimal));
    QCOMPARE(copied.count(QLatin1Char('\n')), orv::testdata::craftedCodes() + 1);
    const QString d = QString(QLatin1Char(decimal));
    QVERIFY2(copied.startsWith("PLU Code\tQuantity\tAmount\tOrder Items\n1001\t2" + d + "50\t7" + d + "50\t2\n"),
             qPrintable(copied));
    QVERIFY2(copied.contains("\n1002\t0" + d + "13\t12" + d + "00\t"), qPrintable(copied));
    QCOMPARE(leftOut, (QStringList{"Items without a PLU code: 6, amount 107" + d + "50",
                                   "Items skipped as \"No\" modifiers: 9, amount 21" + d + "00",
                                   "Items whose quantity did not count: 2", "Voided orders in the range: 2"}));
}

void TestExportProgress::previewListsOpenOrdersAndWritesNothing()
{
    useDatabase(Crafted);
    QVERIFY(admin(QStringLiteral("USE \"%1\"; INSERT INTO \"Order\" (\"Number\", \"Business Day\", \"Status\") "
                                 "VALUES (7, '2005-12-06', 'Open');")
                      .arg(Crafted)));
    BackgroundWalk runner;
    QStringList warnings;
    int rows = 0;
    const ModalStep look([&](QWidget* w) {
        auto* preview = dynamic_cast<TformPreview*>(w);
        QVERIFY(preview);
        QVERIFY(preview->ui().edWarnings->isVisibleTo(preview));
        warnings = preview->ui().edWarnings->toPlainText().split(QLatin1Char('\n'));
        rows = preview->ui().tblPreview->model()->rowCount();
        QTest::mouseClick(preview->ui().btnClose, Qt::LeftButton);
    });
    // The range starts on the last export date, too, as the server holds
    // it at the preview.
    const ExportRunDates dates = CraftedRange;
    QStringList optionsRead;
    const bool exportChosen = showExportPreview(
        *m_query, dates,
        [&](const QString& name) {
            optionsRead << name;
            return dates.startDate;
        },
        runner);
    QCOMPARE(optionsRead, QStringList{"Last Ferromont Export Date"});
    QVERIFY(admin(QStringLiteral("USE \"%1\"; DELETE FROM \"Order\" WHERE \"Number\" = 7;").arg(Crafted)));
    QVERIFY(!exportChosen);
    QCOMPARE(rows, orv::testdata::craftedCodes());
    QCOMPARE(
        warnings.mid(0, 4),
        (QStringList{"There are open orders in this range. They must be closed or voided before the range can be "
                     "exported:",
                     "Order Date                  Order Number", QString(47, '-'), "12-06-2005                  7"}));
    QCOMPARE(warnings.value(4),
             QStringLiteral("The Export Start Date is on or before the last export date (12/5/2005): "
                            "exporting this range would export the orders of those days again."));
    QVERIFY(folderEntries(m_outDir->path()).isEmpty());
    QVERIFY(!QFile::exists(m_exeDir->filePath(QStringLiteral("setup.ini"))));
    QVERIFY(FileDialogs::takeRequests().isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestExportProgress::previewLeavesOutUnwritableCodes()
{
    // Codes the file cannot hold, one of them looking like markup: the table
    // is still the file, and the left-out section names them as plain text.
    QStringList codes{QStringLiteral("<b>BOLD</b>\x07")};
    for (const auto& c : orv::testdata::unwritableCodeCases())
        codes += c.codes;
    QList<orv::testdata::CraftedRow> rows;
    for (const auto& row : orv::testdata::rowsWithCodes(codes))
        if (codes.contains(row.plu))
            rows.append(row);
    QVERIFY(admin(QStringLiteral("USE \"%1\";\n").arg(Crafted) + orv::testdata::craftedRowsSql(rows, 5000)));
    const auto removeRows = qScopeGuard([this] {
        admin(QStringLiteral("USE \"%1\"; DELETE FROM \"OrderItems\" WHERE \"Order Number\" >= 5000; DELETE FROM "
                             "\"Order\" WHERE \"Number\" >= 5000; DELETE FROM \"Product\" WHERE \"Code\" >= 5000;")
                  .arg(Crafted));
    });
    useDatabase(Crafted);
    BackgroundWalk runner;
    QStringList tableLines;
    QString leftOut;
    Qt::TextFormat format = Qt::AutoText;
    const ModalStep look([&](QWidget* w) {
        auto* preview = dynamic_cast<TformPreview*>(w);
        QVERIFY(preview);
        tableLines = previewRows(*preview);
        leftOut = preview->ui().labLeftOut->text();
        format = preview->ui().labLeftOut->textFormat();
        QTest::mouseClick(preview->ui().btnClose, Qt::LeftButton);
    });
    QVERIFY(!showExportPreview(
        *m_query, CraftedRange, [this](const QString&) { return m_lastExportDate; }, runner));
    // The table holds the file's lines (amounts with two decimals), no more.
    QCOMPARE(tableLines, orv::testdata::craftedPreviewRows('.'));
    QCOMPARE(format, Qt::PlainText);
    for (const QString& code : codes)
        QVERIFY2(leftOut.contains(
                     QStringLiteral("\n  PLU code \"%1\": 2 items, amount 3.75").arg(orv::platform::printable(code))),
                 qPrintable(leftOut));
    QVERIFY2(leftOut.contains(QStringLiteral("\"<b>BOLD</b>\\x07\"")), qPrintable(leftOut));
}

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Ferromont Data Export Utility"));
    TestExportProgress test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_exportprogress.moc"
