/*
 * A modal viewer for text lines or rich text that prints its document directly. The designed
 * layout uses fixed pixel positions. The constructor therefore records each component's distances
 * from the right and bottom edges, and resizeEvent reapplies them: the text area and its frame
 * grow with the window, and the buttons stay in the bottom-right corner. ShowText and showRichText
 * each build a viewer, fill it and run it modally.
 */
#include "export/widgets/TextViewer.h"

#include "platform/OrvError.h"
#include "platform/widgets/DocumentPrinter.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "ui_TextViewer.h"

#include <QResizeEvent>

namespace orv::exporting {

TformViewer::TformViewer(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ui(new Ui::TformViewer)
{
    m_ui->setupUi(this);
    // Laid out in pixels from the stored size; the content area and its
    // frame follow every edge, the buttons the bottom-right corner.
    const QSize designed = size();
    for (QWidget* w : {static_cast<QWidget*>(m_ui->RzRichEdit), static_cast<QWidget*>(m_ui->wwDBRichEdit1),
                       static_cast<QWidget*>(m_ui->btnPrint), static_cast<QWidget*>(m_ui->btnClose)}) {
        const QRect g = w->geometry();
        const bool stretch = w == m_ui->RzRichEdit || w == m_ui->wwDBRichEdit1;
        // Example: in a 500-pixel-wide design, a button at x 400 with width 75 gets right = 25.
        m_anchors.append(
            {w, designed.width() - (g.x() + g.width()), designed.height() - (g.y() + g.height()), stretch});
    }
    connect(m_ui->btnPrint, &QPushButton::clicked, this,
            [this] { platform::reportErrors([this] { btnPrintClick(); }); });
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TformViewer::btnCloseClick);
}

TformViewer::~TformViewer() = default;

void TformViewer::setLines(const QStringList& lines)
{
    // Cleared first and filled only for a non-empty list, so an empty list leaves an empty
    // document that lineCount reports as 0.
    m_ui->wwDBRichEdit1->clear();
    if (!lines.isEmpty())
        m_ui->wwDBRichEdit1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TformViewer::setRichText(const QString& html)
{
    m_ui->wwDBRichEdit1->clear();
    m_ui->wwDBRichEdit1->setHtml(html);
}

int TformViewer::lineCount() const
{
    // An empty QTextDocument still has one block, so emptiness is checked first.
    if (m_ui->wwDBRichEdit1->document()->isEmpty())
        return 0;
    return m_ui->wwDBRichEdit1->document()->blockCount();
}

void TformViewer::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const QSize now = event->size();
    for (const Anchor& a : m_anchors) {
        QRect g = a.widget->geometry();
        if (a.stretch) {
            // QRect::right is x + width - 1, hence the -1. Example: a frame at x 8 in a 500-pixel
            // design, with right distance 8, gets right 591 and width 584 when the window becomes
            // 600 wide.
            g.setRight(now.width() - a.right - 1);
            g.setBottom(now.height() - a.bottom - 1);
        } else {
            // The button from the constructor's example moves to x = 600 - 25 - 75 = 500.
            g.moveTo(now.width() - a.right - g.width(), now.height() - a.bottom - g.height());
        }
        a.widget->setGeometry(g);
    }
}

void TformViewer::btnPrintClick()
{
    // A failure reaches the error box through the button's connection
    // (reportErrors); the window stays open.
    platform::DocumentPrinter::print(*m_ui->wwDBRichEdit1->document(), this);
}

void TformViewer::btnCloseClick()
{
    close();
}

void ShowText(const QStringList& lines)
{
    auto viewer = std::make_unique<TformViewer>();
    viewer->setLines(lines);
    // Only the lines version refuses an empty viewer; showRichText has no such check.
    if (viewer->lineCount() == 0) {
        platform::MessageBoxes::information(QStringLiteral("There is nothing to view."));
        return;
    }
    viewer->exec();
}

void showRichText(const QString& html)
{
    auto viewer = std::make_unique<TformViewer>();
    viewer->setRichText(html);
    viewer->exec();
}

} // namespace orv::exporting
