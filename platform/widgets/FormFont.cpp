/*
 * Shows "MS Sans Serif" fonts given in points at 1.25 pixels per point whenever Qt resolves that
 * face to another family.
 */
#include "platform/widgets/FormFont.h"

#include <QFontInfo>

namespace orv::platform {

namespace {
const QString kFormFace = QStringLiteral("MS Sans Serif");
constexpr double kStandInPixelsPerPoint = 1.25;

bool formFaceIsMissing()
{
    QFont probe(kFormFace);
    probe.setPointSize(8);
    const QString face = QFontInfo(probe).family();
    return face.compare(kFormFace, Qt::CaseInsensitive) != 0 &&
           face.compare(QStringLiteral("Microsoft Sans Serif"), Qt::CaseInsensitive) != 0;
}
} // namespace

QFont shownFont(const QFont& stored)
{
    if (stored.family().compare(kFormFace, Qt::CaseInsensitive) != 0 || stored.pointSizeF() <= 0 ||
        !formFaceIsMissing())
        return stored;
    QFont shown = stored;
    // 8 point gives qRound(10.0) = 10 pixels, and 9 point gives 11.25, which rounds to 11.
    shown.setPixelSize(qRound(stored.pointSizeF() * kStandInPixelsPerPoint));
    return shown;
}

QFont programFont()
{
    QFont font(kFormFace);
    font.setPointSize(8);
    return shownFont(font);
}

} // namespace orv::platform
