// One look for the whole program: the forms, message boxes, the file and
// print dialogs and the calendar popup in one face, and the main window's
// captions clear of the values placed after them, at the form's positions.
#include "app/Main.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/FormFont.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/TestMain.h"
#include "ui_Main.h"

#include <QCalendarWidget>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

class TestOneLook : public QObject
{
    Q_OBJECT

private slots:
    void oneFaceEverywhere();
    void captionsKeepTheirRoom_data();
    void captionsKeepTheirRoom();
    void mainWindowTextsFit();
};

namespace {
// As drawn once its window is about to be shown.
QString faceOf(QWidget* w)
{
    w->window()->ensurePolished();
    return QFontInfo(w->font()).family();
}
} // namespace

void TestOneLook::oneFaceEverywhere()
{
    TformMain window;
    const QString face = faceOf(window.ui().Label5);
    QVERIFY(!face.isEmpty());

    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), QStringLiteral("text"));
    QCOMPARE(faceOf(&box), face);
    QFileDialog files(nullptr, QStringLiteral("Save As"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(faceOf(&files), face);
    QPrinter printer;
    QPrintDialog print(&printer);
    QCOMPARE(faceOf(&print), face);
    orv::platform::DatePicker picker;
    QCOMPARE(faceOf(&picker), face);
    QCOMPARE(faceOf(picker.calendarWidget()), face);
    // The same size too, as the forms show it.
    QCOMPARE(QFontInfo(box.font()).pixelSize(), QFontInfo(window.ui().Label5->font()).pixelSize());
}

void TestOneLook::captionsKeepTheirRoom_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QPoint>("captionAt");
    QTest::addColumn<QPoint>("valueAt");
    // Both values start at one x, under each other.
    QTest::newRow("last export") << "Label5"
                                 << "labLastExportDate" << QPoint(12, 53) << QPoint(121, 53);
    QTest::newRow("business day") << "Label8"
                                  << "labCurrentDay" << QPoint(12, 69) << QPoint(121, 69);
}

void TestOneLook::captionsKeepTheirRoom()
{
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QFETCH(QPoint, captionAt);
    QFETCH(QPoint, valueAt);
    TformMain window;
    auto* captionLabel = window.findChild<QLabel*>(caption);
    auto* valueLabel = window.findChild<QLabel*>(value);
    valueLabel->setText(QStringLiteral("19 Nov 2026"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The form's positions stay.
    QCOMPARE(captionLabel->pos(), captionAt);
    QCOMPARE(valueLabel->pos(), valueAt);
    // The caption ends clearly before its value: more than two blanks' room.
    const QFontMetrics metrics(captionLabel->font());
    const int captionEnd = captionLabel->x() + metrics.horizontalAdvance(captionLabel->text());
    const int gap = valueLabel->x() - captionEnd;
    QVERIFY2(gap > 2 * metrics.horizontalAdvance(QLatin1Char(' ')),
             qPrintable(QStringLiteral("%1 ends %2 px before its value").arg(captionLabel->text()).arg(gap)));
    const QImage shot = window.grab().toImage();
    if (const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/MainWindow.png"));
}

void TestOneLook::mainWindowTextsFit()
{
    TformMain window;
    window.ui().labLastExportDate->setText(QStringLiteral("19 Nov 2026"));
    window.ui().labCurrentDay->setText(QStringLiteral("27 Nov 2026"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QLabel* label : window.findChildren<QLabel*>()) {
        const int width = QFontMetrics(label->font()).horizontalAdvance(label->text());
        QVERIFY2(label->x() + width <= label->parentWidget()->width(), qPrintable(label->objectName()));
    }
    for (QPushButton* button : window.findChildren<QPushButton*>())
        QVERIFY2(QFontMetrics(button->font()).horizontalAdvance(button->text()) < button->width() - 8,
                 qPrintable(button->objectName()));
}

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    TestOneLook test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_onelook.moc"
