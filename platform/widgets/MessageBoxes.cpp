#include "platform/widgets/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace orv::platform {

namespace {
struct State
{
    QQueue<bool> answers;
    QList<MessageBoxes::Shown> shown;
};

State& state()
{
    static State s;
    return s;
}

void clearRecords()
{
    state().answers.clear();
    state().shown.clear();
}

QString appTitle()
{
    return QApplication::applicationDisplayName().isEmpty() ? QApplication::applicationName()
                                                            : QApplication::applicationDisplayName();
}

// Records the box in test mode; returns true when it was handled that way.
bool record(MessageBoxes::Kind kind, const QString& title, const QString& text, const QString& details = QString())
{
    if (!MessageBoxes::recordingForTests().value())
        return false;
    MessageBoxes::Shown s{kind, title, text, details};
    state().shown.append(s);
    if (const MessageBoxes::Listener listener = MessageBoxes::listenerForTests().value())
        listener(s);
    return true;
}

// Details are lines a person compares with other figures (a path, one
// figure a line): each keeps to one line, so the area is made as wide as the
// longest of them, within the screen; only a line wider than that scrolls.
void fitDetailsToTheirLines(QMessageBox& box, const QString& details)
{
    auto* area = box.findChild<QTextEdit*>();
    if (!area)
        return;
    area->setLineWrapMode(QTextEdit::NoWrap);
    int widest = 0;
    for (const QString& line : details.split(QLatin1Char('\n')))
        widest = std::max(widest, area->fontMetrics().horizontalAdvance(line));
    const int margins = int(std::ceil(2 * area->document()->documentMargin())) + 2 * area->frameWidth();
    int wanted = widest + margins + area->verticalScrollBar()->sizeHint().width();
    if (const QScreen* screen = box.screen())
        wanted = std::min(wanted, screen->availableGeometry().width() * 9 / 10);
    area->setMinimumWidth(wanted);
}

int exec(QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
         const QString& details = QString())
{
    QMessageBox box(icon, title, text, buttons, QApplication::activeWindow());
    // Messages may carry a server's or a network's text: never read as markup.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
        fitDetailsToTheirLines(box, details);
        // "Show Details..." keeps the keyboard focus once pressed, so Enter
        // would only fold the details away again. The focus goes back to
        // the box's own button, and Enter answers the box.
        QAbstractButton* answer = box.defaultButton();
        for (QAbstractButton* button : box.buttons())
            if (!answer && box.standardButton(button) != QMessageBox::NoButton)
                answer = button;
        for (QAbstractButton* button : box.buttons())
            if (box.standardButton(button) == QMessageBox::NoButton && answer)
                QObject::connect(button, &QAbstractButton::clicked, answer,
                                 [answer] { answer->setFocus(Qt::OtherFocusReason); });
    }
    return box.exec();
}
} // namespace

void MessageBoxes::information(const QString& text)
{
    if (!record(Kind::Information, QStringLiteral("Information"), text))
        exec(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok);
}

void MessageBoxes::information(const QString& text, const QString& details)
{
    if (!record(Kind::Information, QStringLiteral("Information"), text, details))
        exec(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok, details);
}

void MessageBoxes::warning(const QString& text)
{
    if (!record(Kind::Warning, QStringLiteral("Warning"), text))
        exec(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok);
}

bool MessageBoxes::warningYesNo(const QString& text)
{
    if (record(Kind::Question, QStringLiteral("Warning"), text))
        return state().answers.isEmpty() ? false : state().answers.dequeue();
    return exec(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void MessageBoxes::plain(const QString& text)
{
    if (!record(Kind::Plain, appTitle(), text))
        exec(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok);
}

void MessageBoxes::plainAlongside(const QString& text, QWidget* parent)
{
    if (record(Kind::Plain, appTitle(), text))
        return;
    auto* box = new QMessageBox(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A message box is modal by default; this one must leave its parent usable.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void MessageBoxes::error(const QString& text)
{
    if (!record(Kind::Error, appTitle(), text))
        exec(QMessageBox::Critical, appTitle(), text, QMessageBox::Ok);
}

TestSetting<bool>& MessageBoxes::recordingForTests()
{
    static TestSetting<bool> recording(false, clearRecords);
    return recording;
}

void MessageBoxes::setNextAnswer(bool yes)
{
    state().answers.enqueue(yes);
}

QList<MessageBoxes::Shown> MessageBoxes::takeShown()
{
    QList<Shown> result;
    result.swap(state().shown);
    return result;
}

TestSetting<MessageBoxes::Listener>& MessageBoxes::listenerForTests()
{
    static TestSetting<Listener> listener(nullptr);
    return listener;
}

} // namespace orv::platform
