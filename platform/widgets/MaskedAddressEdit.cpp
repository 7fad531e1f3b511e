/*
 * Limits the line edit to four dot-separated groups of one to three digits, checked by a
 * regular-expression validator that the widget owns.
 */
#include "platform/widgets/MaskedAddressEdit.h"

#include <QRegularExpressionValidator>

namespace orv::platform {

MaskedAddressEdit::MaskedAddressEdit(QWidget* parent) : QLineEdit(parent)
{
    static const QRegularExpression pattern(QStringLiteral("\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}"));
    setValidator(new QRegularExpressionValidator(pattern, this));
}

} // namespace orv::platform
