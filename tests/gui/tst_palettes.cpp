// Every text of every window readable under a light and a dark desktop
// palette: the real windows (offscreen) are drawn, each text once as it is
// and once without its text, and every pixel the text covers must stand out
// from what lies under it by the ratio ordinary text needs (4.5:1). The
// colours that carry a meaning (a warning, a date that cannot be read, the
// blinking "Warning!") are measured in their warning state.
#include "platform/AppPaths.h"
#include "platform/widgets/BlinkingLabel.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "platform/widgets/PaletteColors.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/TestMain.h"
#include "ui_AboutProgram.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <optional>

using orv::platform::contrastRatio;
using orv::platform::kMinimumTextContrast;
using orv::platform::MessageBoxes;
using orv::platform::TestOverride;
using orv::testsupport::makeProgramWindow;

namespace {

// The "darker" colour scheme of qt6ct, the Qt settings tool of desktops
// without a Qt theme of their own; in QPalette::ColorRole order, for the
// active and inactive groups, then the disabled group.
QPalette darkPalette()
{
    const char* const normal[] = {"#ffffff", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947", "#ffffff",
                                  "#ffffff", "#ffffff", "#3d3d3d", "#222020", "#e7e4e0", "#12608a", "#f9f9f9",
                                  "#0986d3", "#a70b06", "#5c5b5a", "#ffffff", "#3f3f36", "#ffffff", "#80ffffff"};
    const char* const disabled[] = {"#808080", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947", "#808080",
                                    "#ffffff", "#808080", "#3d3d3d", "#222020", "#e7e4e0", "#12608a", "#808080",
                                    "#0986d3", "#a70b06", "#5c5b5a", "#ffffff", "#3f3f36", "#ffffff", "#80ffffff"};
    QPalette palette;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        palette.setColor(QPalette::Active, r, QColor::fromString(QLatin1String(normal[role])));
        palette.setColor(QPalette::Inactive, r, QColor::fromString(QLatin1String(normal[role])));
        palette.setColor(QPalette::Disabled, r, QColor::fromString(QLatin1String(disabled[role])));
    }
    return palette;
}

struct Measured
{
    int textPixels = 0;
    double lowest = 21; // the lowest contrast of a text pixel
    QColor ink;         // and its colours
    QColor under;
};

// The part of the window that `widget` covers, as the window draws it.
QImage drawnArea(QWidget* window, QWidget* widget)
{
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

Measured compare(const QImage& withText, const QImage& without)
{
    Measured m;
    for (int y = 0; y < withText.height() && y < without.height(); ++y)
        for (int x = 0; x < withText.width() && x < without.width(); ++x) {
            const QRgb ink = withText.pixel(x, y);
            const QRgb under = without.pixel(x, y);
            if (ink == under)
                continue;
            ++m.textPixels;
            const double ratio = contrastRatio(QColor(ink), QColor(under));
            if (ratio < m.lowest) {
                m.lowest = ratio;
                m.ink = QColor(ink);
                m.under = QColor(under);
            }
        }
    return m;
}

// The window drawn with and without the text of `widget`, taken away by
// `removeText` and put back by `restoreText` before anything could lay the
// window out again.
Measured measure(QWidget* window, QWidget* widget, const std::function<void()>& removeText,
                 const std::function<void()>& restoreText)
{
    const QImage withText = drawnArea(window, widget);
    removeText();
    const QImage without = drawnArea(window, widget);
    restoreText();
    return compare(withText, without);
}

const QPalette::ColorRole kTextRoles[] = {QPalette::WindowText,      QPalette::Text,        QPalette::ButtonText,
                                          QPalette::HighlightedText, QPalette::BrightText,  QPalette::Link,
                                          QPalette::LinkVisited,     QPalette::ToolTipText, QPalette::PlaceholderText};

// Takes the text away by drawing it in no colour: everything else stays
// where it is. A widget that sets its text colour again at once (a colour
// with a meaning, derived from the palette) keeps it; so does text whose
// colour does not come from the palette. Of a scrolling area only the part
// that shows the text is measured, not the scroll bars' arrows.
Measured measureByPalette(QWidget* window, QWidget* widget)
{
    const QPalette own = widget->palette();
    const bool ownSet = widget->testAttribute(Qt::WA_SetPalette);
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    bool kept = false;
    const Measured m = measure(
        window, area ? area->viewport() : widget,
        [&] {
            QPalette blank = own;
            for (QPalette::ColorRole role : kTextRoles)
                blank.setColor(role, Qt::transparent);
            widget->setPalette(blank);
            kept = widget->palette().color(widget->foregroundRole()).alpha() != 0;
        },
        [&] { widget->setPalette(ownSet ? own : QPalette()); });
    return kept ? Measured{} : m;
}

// Every text of the window that a person can see now, measured.
QStringList unreadableTexts(QWidget* window, QStringList& measuredNames)
{
    QStringList failures;
    auto check = [&](QWidget* widget, const QString& what, Measured m, const std::function<void()>& removeText,
                     const std::function<void()>& restoreText) {
        if (m.textPixels < 5)
            m = measure(window, widget, removeText, restoreText);
        const QString name = QStringLiteral("%1 \"%2\"").arg(widget->objectName(), what.left(40));
        measuredNames << widget->objectName();
        if (m.textPixels < 5)
            failures << QStringLiteral("%1: no text drawn").arg(name);
        else if (m.lowest < kMinimumTextContrast)
            failures << QStringLiteral("%1: contrast %2:1 (%3 on %4)")
                            .arg(name)
                            .arg(m.lowest, 0, 'f', 2)
                            .arg(m.ink.name(), m.under.name());
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Disabled controls are exempt, as the guidelines exempt them.
        if (!w->isVisible() || !w->isEnabled() || w->width() <= 0 || w->height() <= 0)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            const QString text = label->text();
            check(
                label, text, measureByPalette(window, label), [&] { label->setText(QString()); },
                [&] { label->setText(text); });
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
            const QString text = button->text();
            check(
                button, text, measureByPalette(window, button), [&] { button->setText(QString()); },
                [&] { button->setText(text); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->text().isEmpty()) {
            const QString text = edit->text();
            edit->deselect();
            check(
                edit, text, measureByPalette(window, edit), [&] { edit->setText(QString()); },
                [&] { edit->setText(text); });
        } else if (auto* box = qobject_cast<QGroupBox*>(w); box && !box->title().trimmed().isEmpty()) {
            check(
                box, box->title(), measureByPalette(window, box), [] {}, [] {});
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w); plain && !plain->toPlainText().isEmpty()) {
            check(
                plain, plain->toPlainText(), measureByPalette(window, plain), [] {}, [] {});
        } else if (auto* rich = qobject_cast<QTextEdit*>(w); rich && !rich->toPlainText().isEmpty()) {
            check(
                rich, rich->toPlainText(), measureByPalette(window, rich), [] {}, [] {});
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w);
                   view && view->model() && view->model()->rowCount() > 0) {
            // The focus frame is drawn over the current item's text: the
            // text is measured as it reads without it.
            const bool focused = view->hasFocus();
            view->clearFocus();
            check(
                view, QStringLiteral("items and headings"), measureByPalette(window, view), [] {}, [] {});
            if (focused)
                view->setFocus();
        }
    }
    return failures;
}

} // namespace

class TestPalettes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyTextReadable_data();
    void everyTextReadable();
    void warningColourFollowsAPaletteChange();
    void warningRedStaysRed_data();
    void warningRedStaysRed();

private:
    QPalette m_light;
    QTemporaryDir m_dir;
    std::optional<TestOverride<QString>> m_executable;
    std::optional<TestOverride<bool>> m_recordBoxes;
};

void TestPalettes::initTestCase()
{
    // Text drawn without smoothing: each pixel of a letter then has exactly
    // the text's colour, and the measure is the colours' own.
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::NoAntialias);
    QApplication::setFont(font);
    m_light = QApplication::style()->standardPalette();
}

void TestPalettes::init()
{
    QVERIFY(m_dir.isValid());
    m_recordBoxes.emplace(MessageBoxes::recordingForTests(), true);
}

void TestPalettes::cleanup()
{
    m_executable.reset();
    m_recordBoxes.reset();
    QApplication::setPalette(m_light);
}

void TestPalettes::everyTextReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("window");
    for (const bool dark : {false, true})
        for (const QString& window : orv::testsupport::programWindowNames())
            QTest::addRow("%s, %s", dark ? "dark" : "light", qPrintable(window)) << dark << window;
}

void TestPalettes::everyTextReadable()
{
    QFETCH(bool, dark);
    QFETCH(QString, window);
    QApplication::setPalette(dark ? darkPalette() : m_light);
    // The About box reads the built program's version block; the discovery
    // pages write their trace into the test's folder.
    m_executable.emplace(orv::platform::executablePathForTests(),
                         window == "About box" ? qEnvironmentVariable("ORV_BIN_DIR") + "/ferromont-export"
                                               : m_dir.filePath("ferromont-export"));
    std::unique_ptr<QWidget> shown = makeProgramWindow(window);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

    // The states in which a colour carries a meaning.
    if (window == "main window") {
        auto* picker = shown->findChild<orv::platform::DatePicker*>("dtpStart");
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker, "11/2o/26");
        shown->findChild<QWidget*>("btnExport")->setFocus();
        QVERIFY(picker->hasInvalidText());
    } else if (window == "discovery: not found") {
        auto* dialog = static_cast<orv::discovery::TformFindDatabaseServer*>(shown.get());
        dialog->ui().edComputerIP->setText(QStringLiteral("10.222.0.11"));
        dialog->tsServerListClick(); // the two check boxes
        QTRY_VERIFY_WITH_TIMEOUT(dialog->ui().labWarning->showingBlinkColor(), 2500);
    } else if (window == "discovery: servers" || window == "discovery: adapters") {
        auto* list = shown->findChild<QListWidget*>(window == "discovery: servers" ? "lbServers" : "lbAdapters");
        list->setCurrentRow(1);
    } else if (window == "preview") {
        shown->findChild<QTableView*>("tblPreview")->selectRow(1);
    }
    QCoreApplication::processEvents();

    QStringList measured;
    const QStringList failures = unreadableTexts(shown.get(), measured);
    if (const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR"); !dir.isEmpty())
        shown->grab().save(
            QDir(dir).filePath(QStringLiteral("palette-%1-%2.png")
                                   .arg(dark ? "dark" : "light", QString(window).replace(' ', '-').remove(':'))));
    QVERIFY2(!measured.isEmpty(), "no text was measured");
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
}

void TestPalettes::warningColourFollowsAPaletteChange()
{
    // The desktop switches to a dark palette while the window is open: the
    // preview's warning, first readable on light grey, becomes readable on
    // dark grey.
    std::unique_ptr<QWidget> preview = makeProgramWindow("preview");
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
    auto* warning = preview->findChild<QLabel*>("labWarnings");
    auto readable = [&] {
        const QPalette p = warning->palette();
        return contrastRatio(p.color(QPalette::WindowText), p.color(QPalette::Window));
    };
    QVERIFY(readable() >= kMinimumTextContrast);
    QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents();
    QCOMPARE(warning->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    QVERIFY2(readable() >= kMinimumTextContrast, qPrintable(QString::number(readable())));
}

void TestPalettes::warningRedStaysRed_data()
{
    QTest::addColumn<QColor>("background");
    QTest::newRow("white") << QColor(Qt::white);
    QTest::newRow("light grey (Fusion's window)") << QColor(0xef, 0xef, 0xef);
    QTest::newRow("dark grey (qt6ct darker's base)") << QColor(0x3d, 0x3d, 0x3d);
    QTest::newRow("near black") << QColor(0x22, 0x20, 0x20);
    QTest::newRow("mid grey") << QColor(0x77, 0x77, 0x77);
    QTest::newRow("black") << QColor(Qt::black);
}

void TestPalettes::warningRedStaysRed()
{
    // A warning must still look like one: red, and as readable as any text,
    // on whatever background the palette gives.
    QFETCH(QColor, background);
    const QColor warning = orv::platform::warningTextColor(background);
    QVERIFY2(contrastRatio(warning, background) >= kMinimumTextContrast,
             qPrintable(QStringLiteral("%1 on %2").arg(warning.name(), background.name())));
    const QColor hsl = warning.toHsl();
    if (hsl.hslSaturation() > 0) // mid grey leaves only black or white
        QCOMPARE(hsl.hslHue(), 0);
    QVERIFY(warning.red() >= warning.green() && warning.green() == warning.blue());
}

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    setApplicationTitle();
    TestPalettes test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_palettes.moc"
