#include "platform/widgets/DocumentPrinter.h"

#include "platform/OrvError.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

#include <memory>

namespace orv::platform {

namespace {

// Qt's fallback when no printer can be found: PDF output with no file, where
// a print would paint nowhere.
bool hasNoPrinter(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
}

bool printsToFile(const QPrinter& printer)
{
    return !printer.outputFileName().isEmpty();
}

QString whereTo(const QPrinter& printer)
{
    return printsToFile(printer) ? QDir::toNativeSeparators(printer.outputFileName()) : printer.printerName();
}

// Why a print to the file went wrong, as far as the file system tells.
QString fileProblem(const QString& fileName)
{
    const QFileInfo file(fileName);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("its folder does not exist");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("the file cannot be written");
    if (!file.exists() && !folder.isWritable())
        return QStringLiteral("the folder cannot be written");
    return QStringLiteral("the file could not be written");
}

} // namespace

QPageSize DocumentPrinter::regionalPaperSize(const QLocale& locale)
{
    // The territories that the Unicode locale data (CLDR) lists as using US
    // Letter; everywhere else prints on A4.
    static const QList<QLocale::Territory> letter = {
        QLocale::Belize,     QLocale::Canada,     QLocale::Chile,        QLocale::Colombia,  QLocale::CostaRica,
        QLocale::Guatemala,  QLocale::Mexico,     QLocale::Nicaragua,    QLocale::Panama,    QLocale::Philippines,
        QLocale::PuertoRico, QLocale::ElSalvador, QLocale::UnitedStates, QLocale::Venezuela,
    };
    return QPageSize(letter.contains(locale.territory()) ? QPageSize::Letter : QPageSize::A4);
}

TestSetting<DocumentPrinter::PrinterSetup>& DocumentPrinter::printerSetupForTests()
{
    static TestSetting<PrinterSetup> setup;
    return setup;
}

void DocumentPrinter::print(const QTextDocument& source, QWidget* dialogParent)
{
    QPrinter printer;
    if (const PrinterSetup& setup = printerSetupForTests().value())
        setup(printer);
    if (hasNoPrinter(printer)) {
        // Without a printer there is no printer's paper to go by: a file gets
        // the paper of the regional settings (Qt would take A4 everywhere).
        printer.setPageSize(regionalPaperSize(QLocale()));
        QPrintDialog dialog(&printer, dialogParent);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (hasNoPrinter(printer))
            throw OrvError(QStringLiteral("Unable to print: no printer is installed, or the print service is not "
                                          "running, and no file was chosen to print to"));
    }
    if (!printer.isValid())
        throw OrvError(QStringLiteral("Unable to print on \"%1\": the printer is not available").arg(whereTo(printer)));
    printer.setDocName(QString());
    printer.setFullPage(false);
    if (!printer.setPageMargins(QMarginsF(1.0, 1.0, 1.0, 1.0), QPageLayout::Inch))
        throw OrvError(QStringLiteral("The printer \"%1\" does not accept margins of 1.0 inch").arg(whereTo(printer)));

    // The content laid out for the printer's page area (inside the margins),
    // so the document adds no margins or page numbers of its own.
    std::unique_ptr<QTextDocument> document(source.clone());
    document->setDefaultFont(source.defaultFont());
    document->documentLayout()->setPaintDevice(&printer);
    document->setDocumentMargin(0);
    document->setPageSize(QSizeF(printer.width(), printer.height()));
    document->print(&printer);
    // A painter that could not start leaves no error state behind; the file
    // it should have written tells.
    const bool failed = printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted ||
                        (printsToFile(printer) && !QFileInfo(printer.outputFileName()).isFile());
    if (failed)
        throw OrvError(printsToFile(printer) ? QStringLiteral("Unable to print to \"%1\": %2")
                                                   .arg(whereTo(printer), fileProblem(printer.outputFileName()))
                                             : QStringLiteral("Unable to print on \"%1\"").arg(whereTo(printer)));
}

} // namespace orv::platform
