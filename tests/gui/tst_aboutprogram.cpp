/*
 * Checks the about box form TformAbout against the version resources of test executables. Each
 * versionInfo row points the executable path override at a binary variant from BinaryVariants,
 * with or without a version block, then calls LoadVersionInfo and compares the caption and labels.
 * Other cases check the form's fixed look, that the link label hands its address to the desktop
 * URL handler, that ShowAbout runs the box as a modal, centred dialog closed by its button or
 * Alt+C, and that the main window's RzButton1 opens it. Each TestOverride lives only for the test
 * function that creates it.
 */
#include "app/AboutProgram.h"
#include "app/Main.h"
#include "platform/AppPaths.h"
#include "tests/common/TestMain.h"

#include "tests/support/BinaryVariants.h"

#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using orv::app::TformAbout;
using orv::platform::TestOverride;

namespace {

// Prepends a version header, a Translation line and its matching section heading to the given
// key=value lines, so a data row lists only the items it wants present;
// block("ProductVersion=2.5\n") yields a block whose only item is the version.
QByteArray block(const QByteArray& items)
{
    return "ORV-VERSION 1\nTranslation=0409 04E4\n[040904E4]\n" + items;
}

// A missing label yields a marker such as "<no label labVersion>", so the comparison fails with a
// readable value instead of dereferencing null.
QString labelText(const QWidget& form, const char* name)
{
    const auto* label = form.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

// Saves what the box looks like when ORV_GRAB_DIR names a folder.
void saveGrab(QWidget& form, const QString& name)
{
    // An unset or empty variable skips the grab, so ordinary runs write no files.
    const QString dir = qEnvironmentVariable("ORV_GRAB_DIR");
    if (!dir.isEmpty())
        form.grab().save(QDir(dir).filePath(QStringLiteral("about-%1.png").arg(name)));
}

} // namespace

// Records the addresses that the link label asks the desktop to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Appended in call order and compared as a whole list, so a second open of the address would
    // also fail the test.
    QList<QUrl> opened;
public slots:
    // Must be a slot because QDesktopServices::setUrlHandler invokes the handler by the method
    // name given as a string.
    void openUrl(const QUrl& url) { opened.append(url); }
};

class TestAboutProgram : public QObject
{
    Q_OBJECT

private slots:
    void versionInfo_data();
    void versionInfo();
    void builtExecutable();
    void formLayout();
    void linkOpensTheMakersAddress();
    void showAboutIsModalAndClosesWithItsButton_data();
    void showAboutIsModalAndClosesWithItsButton();
    void mainWindowAboutButtonShowsTheBox();

private:
    // Supplies the executable copies that versionInfo points the executable path at.
    BinaryVariants m_variants;
};

void TestAboutProgram::versionInfo_data()
{
    QTest::addColumn<QByteArray>("versionBlock"); // null: the section is removed
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("companyName");
    QTest::addColumn<QString>("copyright");
    QTest::addColumn<QString>("trademarks");

    // Where a label's expected text equals its object name, the block lacks that item and the
    // label keeps its design text, as formLayout shows.
    QTest::newRow("longer product name")
        << block("ProductName=Ferromont Data Export Utility for Restaurants and Bars\nProductVersion=2.5.0.99\n")
        << "About Ferromont Data Export Utility for Restaurants and Bars"
        << "2.5.0.99"
        << "labCompanyName"
        << "labCopyright"
        << "labTradeMarks";
    // Without ProductName the caption is "About" plus the product name label's design text, while
    // the version comes from the block.
    QTest::newRow("no product name") << block("ProductVersion=2.5\n") << "About Ferromont Export"
                                     << "2.5"
                                     << "labCompanyName"
                                     << "labCopyright"
                                     << "labTradeMarks";
    QTest::newRow("company name and legal items")
        << block("CompanyName=Iron Hill Software\nLegalCopyright=(c) 2026 Iron Hill\nLegalTradeMarks=Ferromont\n")
        << "About Ferromont Export"
        << "2.5"
        << "A product of Iron Hill Software"
        << "(c) 2026 Iron Hill"
        << "Trademarks: Ferromont";
    // The Translation line and section use a different code from the one block() writes, so none
    // of these items are expected to be read and every label keeps its design text.
    QTest::newRow("table of another language only")
        << QByteArray("ORV-VERSION 1\nTranslation=0407 04E4\n[040704E4]\nProductName=Datenexport\n"
                      "CompanyName=Eisenberg\n")
        << "About Ferromont Export"
        << "2.5"
        << "labCompanyName"
        << "labCopyright"
        << "labTradeMarks";
    // A null QByteArray selects withoutBlock below; the caption stays the bare "About" and the
    // version label shows the not-found message.
    QTest::newRow("no version block") << QByteArray() << "About"
                                      << "No version infomation found"
                                      << "labCompanyName"
                                      << "labCopyright"
                                      << "labTradeMarks";
}

void TestAboutProgram::versionInfo()
{
    QFETCH(QByteArray, versionBlock);
    QFETCH(QString, caption);
    QFETCH(QString, version);
    QFETCH(QString, companyName);
    QFETCH(QString, copyright);
    QFETCH(QString, trademarks);

    // The data tag with spaces turned to dashes names both the variant and the grab file; for
    // example, "no product name" becomes "no-product-name".
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString variant =
        versionBlock.isNull() ? m_variants.withoutBlock(name) : m_variants.withBlock(name, versionBlock);
    // An empty path means no variant was made, so the test stops before the override could point
    // at nothing.
    QVERIFY(!variant.isEmpty());
    // Destroyed when the function returns, which ends the override before the next row.
    const TestOverride executable(orv::platform::executablePathForTests(), variant);

    TformAbout form;
    // Before LoadVersionInfo the caption is the design "About", which shows that loading is what
    // changes it.
    QCOMPARE(form.windowTitle(), QStringLiteral("About"));
    form.LoadVersionInfo();
    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(labelText(form, "labProductName"), QStringLiteral("Ferromont Export"));
    QCOMPARE(labelText(form, "labVersion"), version);
    QCOMPARE(labelText(form, "labCompanyName"), companyName);
    QCOMPARE(labelText(form, "labCopyright"), copyright);
    QCOMPARE(labelText(form, "labTradeMarks"), trademarks);
    // The comparisons above run on the hidden form; waiting for exposure lets the grab capture a
    // painted window.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    saveGrab(form, name);
}

void TestAboutProgram::builtExecutable()
{
    // The real executable's values depend on the build, so most checks below test only prefixes or
    // fragments.
    const TestOverride executable(orv::platform::executablePathForTests(), BinaryVariants::realExecutable());
    TformAbout form;
    form.LoadVersionInfo();
    QCOMPARE(form.windowTitle(), QStringLiteral("About Ferromont Data Export Utility"));
    QCOMPARE(labelText(form, "labProductName"), QStringLiteral("Ferromont Export"));
    // The fourth version field must equal ORV_BUILD_NUMBER, given at build time.
    QCOMPARE(labelText(form, "labVersion"), QStringLiteral("2.5.0.%1").arg(ORV_BUILD_NUMBER));
    QVERIFY(labelText(form, "labCompanyName").startsWith(QStringLiteral("A product of ")));
    QVERIFY(labelText(form, "labTradeMarks").startsWith(QStringLiteral("Trademarks: ")));
    QVERIFY(labelText(form, "labCopyright").contains(QStringLiteral("Copyright")));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    saveGrab(form, QStringLiteral("built"));
}

void TestAboutProgram::formLayout()
{
    TformAbout form;
    const Qt::WindowFlags flags = form.windowFlags();
    // The customize hint without the system menu, close and min/max hints leaves the caption bar
    // without its buttons.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));
    // White under an ordinary palette, as the palette's own text background,
    // so that a dark desktop palette makes it dark with light text.
    QCOMPARE(form.backgroundRole(), QPalette::Base);
    QCOMPARE(form.palette().color(form.backgroundRole()), QColor(Qt::white));
    QVERIFY(form.autoFillBackground());
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));

    const auto* image = form.findChild<QLabel*>(QStringLiteral("Image1"));
    const QImage logo = image->pixmap().toImage();
    // The logo must be 262 by 100 pixels, opaque, with at least 24 bits per pixel.
    QCOMPARE(logo.size(), QSize(262, 100));
    QVERIFY(!logo.hasAlphaChannel());
    QCOMPARE(logo.depth() >= 24, true);

    const auto* productName = form.findChild<QLabel*>(QStringLiteral("labProductName"));
    // The product name uses a 19-pixel bold Arial face, while the company name keeps the form's
    // font.
    QCOMPARE(productName->font().family(), QStringLiteral("Arial"));
    QCOMPARE(productName->font().pixelSize(), 19);
    QVERIFY(productName->font().bold());
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("labCompanyName"))->font().family(),
             QStringLiteral("MS Sans Serif"));

    const auto* bevel = form.findChild<QFrame*>(QStringLiteral("Bevel1"));
    QCOMPARE(bevel->frameShape(), QFrame::HLine);
    QCOMPARE(bevel->width(), 461);

    const auto* close = form.findChild<QPushButton*>(QStringLiteral("btnClose"));
    QCOMPARE(close->text(), QStringLiteral("&Close"));

    // Form texts before the box is filled.
    QCOMPARE(labelText(form, "labProductName"), QStringLiteral("Ferromont Export"));
    QCOMPARE(labelText(form, "labVersion"), QStringLiteral("2.5"));
    // Labels show their object names until LoadVersionInfo fills them, which the versionInfo rows
    // rely on for absent items.
    QCOMPARE(labelText(form, "labCopyright"), QStringLiteral("labCopyright"));
    QCOMPARE(labelText(form, "labTradeMarks"), QStringLiteral("labTradeMarks"));
    QCOMPARE(labelText(form, "labCompanyName"), QStringLiteral("labCompanyName"));
}

void TestAboutProgram::linkOpensTheMakersAddress()
{
    UrlRecorder recorder;
    // Routes every https open to the recorder instead of a browser; it is removed right after the
    // click so that later tests are unaffected.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "openUrl");

    TformAbout form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* link = form.findChild<QLabel*>(QStringLiteral("RzURLLabel1"));
    QVERIFY(link->text().contains(QStringLiteral("color:#000000")));
    QVERIFY(link->text().contains(QStringLiteral("underline")));
    // Clicks 4 pixels in from the left edge, halfway down, so the click lands on the link text
    // rather than on empty label space.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // Exactly one open of this address is expected.
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.ferromont.example"))});
}

void TestAboutProgram::showAboutIsModalAndClosesWithItsButton_data()
{
    // Chooses between the Alt+C mnemonic of "&Close" and a mouse click on the button.
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Alt+C") << true;
}

void TestAboutProgram::showAboutIsModalAndClosesWithItsButton()
{
    QFETCH(bool, byKey);
    const TestOverride executable(orv::platform::executablePathForTests(), BinaryVariants::realExecutable());
    QString captionWhileShown;
    bool wasModal = false;
    QPoint centre;
    // ShowAbout blocks in the dialog's event loop, so this zero-delay timer runs inside that loop,
    // where the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // With no modal dialog active, nothing is recorded; wasModal stays false and the checks
        // below fail.
        if (!box)
            return;
        wasModal = box->isModal();
        captionWhileShown = box->windowTitle();
        centre = box->geometry().center();
        // A key press needs an active window; if activation times out, the button is clicked
        // instead.
        if (byKey && QTest::qWaitForWindowActive(box))
            QTest::keyClick(box, Qt::Key_C, Qt::AltModifier);
        else
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    });
    // A box that does not close would hang here; the watchdog below ends it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // After 10000 ms the watchdog closes whatever modal widget is open, so ShowAbout returns and
    // the test fails instead of hanging.
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto* box = QApplication::activeModalWidget())
            box->close();
    });
    watchdog.start(10000);
    orv::app::ShowAbout();
    // A watchdog that is still active never fired, so the scripted click or key closed the box.
    QVERIFY2(watchdog.isActive(), "the box did not close with its button");
    QVERIFY(wasModal);
    QCOMPARE(captionWhileShown, QStringLiteral("About Ferromont Data Export Utility"));
    // Centred on the screen.
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Allows a Manhattan distance of up to 2 pixels from the centre of the primary screen's
    // available area, to absorb rounding.
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box centre %1,%2").arg(centre.x()).arg(centre.y())));
    // Once ShowAbout has returned, no TformAbout may remain among the top-level widgets.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                         [](QWidget* w) { return qobject_cast<TformAbout*>(w) != nullptr; }));
}

void TestAboutProgram::mainWindowAboutButtonShowsTheBox()
{
    const TestOverride executable(orv::platform::executablePathForTests(), BinaryVariants::realExecutable());
    TformMain window;
    QString shown;
    // The button's handler runs the box modally; this timer fires inside that loop, records the
    // caption and closes the box so that mouseClick can return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<TformAbout*>(QApplication::activeModalWidget())) {
            shown = box->windowTitle();
            box->close();
        }
    });
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("RzButton1")), Qt::LeftButton);
    // An empty string here means no TformAbout was the active modal widget when the timer fired.
    QCOMPARE(shown, QStringLiteral("About Ferromont Data Export Utility"));
}

ORV_TEST_MAIN(TestAboutProgram)
#include "tst_aboutprogram.moc"
