#pragma once

#include <QLineEdit>

namespace orv::platform {

// An address box that takes four groups of one to three digits separated by
// dots ("#[#][#].#[#][#].#[#][#].#[#][#]"); partial input is allowed while
// typing, and text set by the program is taken as it is.
class MaskedAddressEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MaskedAddressEdit(QWidget* parent = nullptr);
};

} // namespace orv::platform
