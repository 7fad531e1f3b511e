/*
 * Derives the column headings and a line's cell texts from kPreviewColumns, so both always follow
 * that single list's order.
 */
#include "export/PreviewColumns.h"

namespace orv::exporting {

QStringList previewHeadings()
{
    QStringList headings;
    for (const PreviewColumn& column : kPreviewColumns)
        headings << QLatin1String(column.heading);
    return headings;
}

QStringList previewTexts(const PreviewLine& line)
{
    QStringList texts;
    for (const PreviewColumn& column : kPreviewColumns)
        texts << column.text(line);
    return texts;
}

} // namespace orv::exporting
