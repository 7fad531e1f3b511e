// Writes an export file over generated rows, as the export run does, so a
// test can run the writing as another (unprivileged) user:
//
//   export-file-writer <file> <rows> [<row that fails>]
//
// Exit 0 when the file was written; 1 with the error on stderr otherwise.
#include "export/ExportWalk.h"
#include "platform/OrvError.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Rows "P000000", "P000001", ... each one unit of 1.00; moving onto the
// failing row raises, as a lost connection would.
class GeneratedRows : public orv::exporting::ExportRowSource
{
public:
    GeneratedRows(int count, int failAt) : m_count(count), m_failAt(failAt) {}

    void first() override { move(0); }
    void next() override { move(m_row + 1); }
    bool eof() const override { return m_row >= m_count; }

    QString receiptDescription() override { return QStringLiteral("Item"); }
    QString pluCode() override { return QStringLiteral("P%1").arg(m_row, 6, 10, QLatin1Char('0')); }
    int multiplePortion() override { return 1; }
    int portionSize() override { return 0; }
    int quantity() override { return 1; }
    orv::platform::Currency amount() override { return orv::platform::Currency::fromTenThousandths(10000); }

private:
    void move(int row)
    {
        if (row == m_failAt)
            throw orv::OrvError(QStringLiteral("Lost connection to server during query"));
        m_row = row;
    }

    int m_count;
    int m_failAt;
    int m_row = -1;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() < 3) {
        err << "usage: export-file-writer <file> <rows> [<row that fails>]\n";
        return 2;
    }
    GeneratedRows rows(args[2].toInt(), args.size() > 3 ? args[3].toInt() : -1);
    try {
        const orv::exporting::ExportCounts counts = orv::exporting::writeExportFile(rows, args[1]);
        QTextStream(stdout) << counts.pluCodes << " lines\n";
        return 0;
    } catch (const orv::OrvError& e) {
        err << e.message() << '\n';
        return 1;
    }
}
