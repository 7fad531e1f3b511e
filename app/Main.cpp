/*
 * The program's main window and its start-up helpers: the application name, the icon set, and the
 * window itself. FormCreate connects the data module and fills the business day, the last export
 * date and the date pickers. Export and Preview each run inside a RunScope that marks the window
 * busy. A close asked for during a run cancels the background walk and is carried out once the run
 * is over. The three run buttons go through reportErrors; Close does not.
 */
#include "app/Main.h"

#include "ui_Main.h"

#include "app/AboutProgram.h"
#include "data/BusinessDay.h"
#include "data/dcApplicationService.h"
#include "data/dmORVMain.h"
#include "export/ExportChecks.h"
#include "export/QueryExportRows.h"
#include "export/widgets/ExportRun.h"
#include "export/widgets/Preview.h"
#include "platform/DateText.h"
#include "platform/DateTimeValue.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMap>
#include <QScreen>

namespace {
QString shortDate(double value)
{
    return orv::platform::shortDateText(orv::platform::dateOf(value));
}

// A screen reader announces the main window as an application's window (a
// frame); a plain widget would be told as a filler.
QAccessibleInterface* accessibleMainWindow(const QString& className, QObject* object)
{
    // Only an object whose class name equals TformMain's gets the window role; nullptr leaves
    // every other widget to the other factories.
    if (className == QLatin1String(TformMain::staticMetaObject.className()) && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}
} // namespace

// The resource of this static library has to be registered by name from the
// global namespace before it is read.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

void setApplicationTitle()
{
    QApplication::setApplicationName(QStringLiteral("Ferromont Data Export Utility"));
}

// A QMap keyed by width adds the pictures from the smallest to the largest; two pictures of the
// same width keep only the later one inserted. The width comes from QImageReader's size.
void setApplicationIcon()
{
    initIconResources();
    QMap<int, QString> bySize;
    for (const QFileInfo& picture : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files))
        bySize.insert(QImageReader(picture.filePath()).size().width(), picture.filePath());
    QIcon icon;
    for (const QString& picture : bySize)
        icon.addFile(picture);
    QApplication::setWindowIcon(icon);
}

TformMain::TformMain(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TformMain>())
{
    // A function-local static, so the factory is installed only once per process, however many
    // windows are created.
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(accessibleMainWindow);
        return true;
    }();
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(303, 283);
    setBackgroundRole(QPalette::Button);
    // Centres the window in the primary screen's available area; without a screen it keeps its
    // default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    using orv::platform::reportErrors;
    connect(m_ui->btnExport, &QPushButton::clicked, this, [this] { reportErrors([this] { btnExportClick(); }); });
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TformMain::btnCloseClick);
    connect(m_ui->RzButton1, &QPushButton::clicked, this, [this] { reportErrors([this] { RzButton1Click(); }); });
    connect(m_ui->btnPreview, &QPushButton::clicked, this, [this] { reportErrors([this] { btnPreviewClick(); }); });
}

TformMain::~TformMain() = default;

void TformMain::FormCreate()
{
    // On failure only m_terminateRequested is set, and nothing else in the form is filled.
    if (!StartDataModule()) {
        // An error that ends start-up is told before the program ends; a
        // person who chose to end it needs no further word.
        if (DataModuleMain && !DataModuleMain->connectError().isEmpty())
            orv::platform::OrvApplication::showException(DataModuleMain->connectError());
        m_terminateRequested = true;
        return;
    }
    ApplicationServices()->SetDataConnection(GetAppDatabase());
    LoadCurrentBusinessDay();
    // An empty picker's calendar opens at the month before the business day.
    const QDate monthBefore = orv::platform::dateOf(FCurrentBusinessDay).addMonths(-1);
    m_ui->dtpStart->setEmptyCalendarMonth(monthBefore);
    m_ui->dtpEnd->setEmptyCalendarMonth(monthBefore);
    // Only the end of the default range is used here, so no last export date is passed.
    m_ui->dtpEnd->setDateValue(orv::exporting::defaultExportRange(FCurrentBusinessDay, 0).endDate);

    const double last = ApplicationServices()->GetDateOption(orv::exporting::kLastExportDateOption);
    // 0 means no export is recorded: the start picker stays empty, and its calendar opens at the
    // month before the business day.
    if (last != 0) {
        FLastExportDate = last;
        m_ui->labLastExportDate->setText(shortDate(FLastExportDate));
        m_ui->dtpStart->setDateValue(
            orv::exporting::defaultExportRange(FCurrentBusinessDay, FLastExportDate).startDate);
    } else {
        FLastExportDate = 0;
        m_ui->labLastExportDate->setText(QString());
    }
}

void TformMain::LoadCurrentBusinessDay()
{
    FCurrentBusinessDay = orv::data::LoadCurrentBusinessDay(*DataModuleMain);
    m_ui->labCurrentDay->setText(shortDate(FCurrentBusinessDay));
}

void TformMain::btnCloseClick()
{
    close();
}

void TformMain::RzButton1Click()
{
    orv::app::ShowAbout();
}

void TformMain::closeEvent(QCloseEvent* event)
{
    // During a run the close is refused and remembered, and the walk is cancelled; RunScope's
    // destructor closes the window once the run returns.
    if (!m_running) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    m_closeAfterRun = true;
    m_walk.cancel();
}

orv::exporting::ExportRunDates TformMain::runDates() const
{
    return {m_ui->dtpStart->dateValue(), m_ui->dtpEnd->dateValue(), FCurrentBusinessDay};
}

namespace {
// Marks the main window busy for one run; a close asked for meanwhile
// happens when the run is over, also when it ends with an error.
class RunScope
{
public:
    // The walk is reset at the start so that an earlier cancel does not stop this run.
    RunScope(QWidget* window, bool& running, bool& closeAfterRun, orv::exporting::BackgroundWalk& walk)
        : m_window(window), m_running(running), m_closeAfterRun(closeAfterRun)
    {
        m_running = true;
        m_closeAfterRun = false;
        walk.reset();
    }
    ~RunScope()
    {
        m_running = false;
        // The close is queued, so it happens from the event loop after the click handler has
        // unwound, also when the run threw.
        if (m_closeAfterRun)
            QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
    }

private:
    QWidget* m_window;
    bool& m_running;
    bool& m_closeAfterRun;
};
} // namespace

bool TformMain::pickersReadable()
{
    // Text that cannot be read as a date is refused, never taken for no date.
    for (const auto& [picker, caption] : {std::pair{m_ui->dtpStart, QStringLiteral("Export Start Date")},
                                          std::pair{m_ui->dtpEnd, QStringLiteral("Export End Date")}}) {
        if (picker->hasInvalidText()) {
            orv::platform::MessageBoxes::information(
                QStringLiteral("The %1 \"%2\" is not a valid date.").arg(caption, picker->text()));
            picker->setFocus();
            return false;
        }
    }
    return true;
}

void TformMain::runExport(const orv::exporting::ExportRunDates& dates)
{
    if (!pickersReadable())
        return;
    // The connection is restored before each run, as it is before each preview.
    if (DataModuleMain)
        DataModuleMain->restoreConnection();
    orv::exporting::ExportRun run(
        qryExport, [](const QString& name) { return ApplicationServices()->GetDateOption(name); },
        [](const QString& name, double value) { ApplicationServices()->SetDateOption(name, value); }, this, &m_walk);
    // Only a completed run moves the shown last export date; any other outcome leaves both the
    // label and FLastExportDate as they were.
    if (run.run(dates) == orv::exporting::ExportRun::Outcome::Completed) {
        // The run stored the end date; the pickers keep the user's range.
        FLastExportDate = dates.endDate;
        m_ui->labLastExportDate->setText(shortDate(FLastExportDate));
    }
}

void TformMain::btnExportClick()
{
    const RunScope scope(this, m_running, m_closeAfterRun, m_walk);
    runExport(runDates());
}

void TformMain::btnPreviewClick()
{
    if (!pickersReadable())
        return;
    if (DataModuleMain)
        DataModuleMain->restoreConnection();
    // The export that a preview may start runs inside this same scope, so a close asked for during
    // either step waits for both; runExport checks the pickers again.
    const RunScope scope(this, m_running, m_closeAfterRun, m_walk);
    const orv::exporting::ExportRunDates dates = runDates();
    if (orv::exporting::showExportPreview(
            qryExport, dates, [](const QString& name) { return ApplicationServices()->GetDateOption(name); }, m_walk,
            this))
        runExport(dates);
}

int TformMain::CountOpenOrders()
{
    // Reads the pickers' current values directly, without the readability check that the run
    // buttons make.
    return orv::exporting::CountOpenOrders(qryExport, m_ui->dtpStart->dateValue(), m_ui->dtpEnd->dateValue());
}

void TformMain::OpenExportQuery()
{
    orv::exporting::OpenExportQuery(qryExport, m_ui->dtpStart->dateValue(), m_ui->dtpEnd->dateValue());
}
