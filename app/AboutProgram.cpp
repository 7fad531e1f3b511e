#include "app/AboutProgram.h"

#include "ui_AboutProgram.h"

#include "platform/VersionResource.h"

#include <QDesktopServices>
#include <QEvent>
#include <QRegularExpression>
#include <QUrl>

// The logo lives in a resource file of this static library; it has to be
// registered by name from the global namespace before the form loads it.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

namespace orv::app {

namespace {

// The form's fonts are given in pixels so that the box keeps its layout
// whatever the screen's font scaling.
void setPixelSize(QWidget* widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

const QString kVersionTable = QStringLiteral("040904E4");

} // namespace

TformAbout::TformAbout(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TformAbout>())
{
    initAboutResources();
    m_ui->setupUi(this);

    // White as the form has it under an ordinary palette, but the palette's
    // own: the labels then take the text colour that belongs to it, and a
    // dark desktop gets a dark box with light text instead of light text on
    // white.
    setBackgroundRole(QPalette::Base);
    const QRegularExpressionMatch link = QRegularExpression(QStringLiteral(R"re(<a href="([^"]*)"[^>]*>([^<]*)</a>)re"))
                                             .match(m_ui->RzURLLabel1->text());
    if (link.hasMatch()) {
        m_linkAddress = link.captured(1);
        m_linkText = link.captured(2);
    }
    applyLinkColor();

    // No system menu and no close box: the box is left with its button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(402, 300);
    setPixelSize(this, 11);
    setPixelSize(m_ui->labProductName, 19);
    setPixelSize(m_ui->labCompanyName, 11);
    m_ui->btnClose->setAttribute(Qt::WA_Hover);
    // Texts from the version resource are shown as they are, never as markup.
    for (QLabel* label :
         {m_ui->labProductName, m_ui->labVersion, m_ui->labCopyright, m_ui->labTradeMarks, m_ui->labCompanyName})
        label->setTextFormat(Qt::PlainText);

    // Enter closes the box; Tab reaches the link, which Enter then opens.
    m_ui->btnClose->setFocus();
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TformAbout::btnCloseClick);
    connect(m_ui->RzURLLabel1, &QLabel::linkActivated, this, &TformAbout::RzURLLabel1Click);
}

TformAbout::~TformAbout() = default;

void TformAbout::applyLinkColor()
{
    // The link is underlined in the box's text colour, as the form has it.
    // Links otherwise take the application palette's link colour, which a
    // widget's palette cannot change and which not every background reads.
    if (m_linkAddress.isEmpty())
        return;
    const QColor color = m_ui->RzURLLabel1->palette().color(m_ui->RzURLLabel1->foregroundRole());
    m_ui->RzURLLabel1->setText(QStringLiteral(R"(<a href="%1" style="color:%2; text-decoration:underline;">%3</a>)")
                                   .arg(m_linkAddress.toHtmlEscaped(), color.name(), m_linkText));
}

void TformAbout::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyLinkColor();
}

void TformAbout::LoadVersionInfo()
{
    const auto resource = platform::VersionResource::ofExecutable();
    if (!resource.hasVersionInfo()) {
        m_ui->labVersion->setText(QStringLiteral("No version infomation found"));
    } else {
        auto item = [&](const char* name) { return resource.value(kVersionTable, QLatin1String(name)); };
        if (const auto companyName = item("CompanyName"))
            m_ui->labCompanyName->setText(QStringLiteral("A product of ") + *companyName);
        if (const auto productName = item("ProductName"))
            m_ui->labProductName->setText(*productName);
        setWindowTitle(QStringLiteral("About ") + m_ui->labProductName->text());
        if (const auto productVersion = item("ProductVersion"))
            m_ui->labVersion->setText(*productVersion);
        if (const auto copyright = item("LegalCopyright"))
            m_ui->labCopyright->setText(*copyright);
        if (const auto trademarks = item("LegalTradeMarks"))
            m_ui->labTradeMarks->setText(QStringLiteral("Trademarks: ") + *trademarks);
    }
    // The large label always names the product, whatever the resource says.
    m_ui->labProductName->setText(QStringLiteral("Ferromont Export"));
}

void TformAbout::btnCloseClick()
{
    close();
}

void TformAbout::RzURLLabel1Click(const QString& link)
{
    QDesktopServices::openUrl(QUrl(link));
}

void ShowAbout()
{
    TformAbout formAbout;
    formAbout.LoadVersionInfo();
    formAbout.exec();
}

} // namespace orv::app
