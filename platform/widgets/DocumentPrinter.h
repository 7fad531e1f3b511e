#pragma once

#include "platform/TestSetting.h"

#include <QLocale>
#include <QPageSize>

#include <functional>

class QPrinter;
class QTextDocument;
class QWidget;

namespace orv::platform {

// Prints a text document the way the text viewer does: on the default
// printer, as one document with an empty title, in the printer's current
// orientation, inside margins of 1.0 inch, without a print dialog.
//
// Where there is no printer to print on (none installed, or the print
// service is not running, so Qt would fall back to a PDF file without a
// name and print nothing), the platform's print dialog opens instead: the
// person can choose "Print to File" and gets that file, on the paper of the
// regional settings, or a printer. Its Cancel prints nothing. Every failure raises OrvError with the reason.
class DocumentPrinter
{
public:
    static void print(const QTextDocument& document, QWidget* dialogParent);

    // The paper that the regional settings use: US Letter in the territories
    // that use it, A4 elsewhere.
    static QPageSize regionalPaperSize(const QLocale& locale);

    // For tests: points the printer at a file of their own, or takes it away
    // (PDF output without a file name); the setup runs on every print
    // before the dialog and the margins.
    using PrinterSetup = std::function<void(QPrinter&)>;
    static TestSetting<PrinterSetup>& printerSetupForTests();
};

} // namespace orv::platform
