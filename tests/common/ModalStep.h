#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace orv::testsupport {

// Runs `step` once the next modal dialog is up (from a single-shot timer,
// since exec() does not return until the dialog is closed); with `wanted`,
// the next one that it accepts (a box, not the progress window that a slow
// server brings up first). The step is dropped when the returned guard goes
// out of scope first.
class [[nodiscard]] ModalStep
{
public:
    explicit ModalStep(std::function<void(QWidget*)> step, std::function<bool(QWidget*)> wanted = {})
        : m_alive(std::make_shared<bool>(true))
    {
        auto attempt = std::make_shared<std::function<void(int)>>();
        std::weak_ptr<std::function<void(int)>> weakAttempt = attempt;
        *attempt = [step, wanted, weakAttempt, alive = m_alive](int triesLeft) {
            if (!*alive)
                return;
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && (!wanted || wanted(modal))) {
                // Keyboard focus only settles once the window is active.
                if (!QTest::qWaitForWindowActive(modal))
                    qWarning("the modal window did not become active");
                step(modal);
                return;
            }
            if (triesLeft > 0)
                if (auto again = weakAttempt.lock())
                    QTimer::singleShot(10, [again, triesLeft] { (*again)(triesLeft - 1); });
        };
        m_attempt = attempt;
        QTimer::singleShot(0, [attempt] { (*attempt)(500); });
    }
    ~ModalStep() { *m_alive = false; }

private:
    std::shared_ptr<bool> m_alive;
    std::shared_ptr<std::function<void(int)>> m_attempt;
};

} // namespace orv::testsupport
