#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TformAbout;
}

namespace orv::app {

// The About box: product name, version and the maker's details from the
// running executable's version resource, the logo and the maker's web address.
class TformAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TformAbout(QWidget* parent = nullptr);
    ~TformAbout() override;

    // Fills the caption and the labels from the version resource of the
    // running executable (platform/AppPaths.h executablePath()).
    void LoadVersionInfo();
    Ui::TformAbout& ui() { return *m_ui; }
    // The components keep the names the design gives them:
    //   Image1       the logo
    //   RzURLLabel1  the maker's web address, a link
    //   Bevel1       the line above Close

protected:
    void changeEvent(QEvent* event) override;

private:
    void btnCloseClick();
    void RzURLLabel1Click(const QString& link);
    void applyLinkColor();

    std::unique_ptr<Ui::TformAbout> m_ui;
    QString m_linkAddress; // the maker's web address, from the form
    QString m_linkText;
};

// Creates the box, fills it, shows it modally and frees it; returns when the
// box is closed.
void ShowAbout();

} // namespace orv::app
