#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TformExportWarning;
}

namespace orv::exporting {

// The overlap warning: the start date reaches back to the last export.
class TformExportWarning : public QDialog
{
    Q_OBJECT

public:
    explicit TformExportWarning(QWidget* parent = nullptr);
    ~TformExportWarning() override;

    // True only when "Continue" was pressed.
    bool continueExport() const { return FContinueExport; }

    Ui::TformExportWarning& ui() { return *m_ui; }
    // The components keep the names the design gives them:
    //   RzPanel1           the panel of the warning's lines
    //   RzPanel2           the bottom row (Cancel, Continue)
    //   Label1 to Label4   the warning's lines, top to bottom

private:
    void btnContinueClick();
    void btnCancelClick();

    std::unique_ptr<Ui::TformExportWarning> m_ui;
    bool FContinueExport = false;
};

// Shows the warning modally; true for "Continue", false for "Cancel Export"
// or any other way of closing it.
bool ShowExportWarning();

} // namespace orv::exporting
