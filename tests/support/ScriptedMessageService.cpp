/*
 * Stands in for the message service: each box is recorded, optionally shown as a real modal
 * window, and then answered from a queue. The queue is looked at only after the window has closed,
 * so a callback running while the box is up can still queue its answer. Instances nest by
 * remembering the one installed before, so they must be destroyed in reverse order of creation.
 */
#include "support/ScriptedMessageService.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <utility>

namespace rdesk::test {

namespace {
MessageService *g_installed = nullptr;
}

ScriptedMessageService::ScriptedMessageService() : m_previous(g_installed)
{
    g_installed = this;
    MessageService::setInstance(this);
}

ScriptedMessageService::~ScriptedMessageService()
{
    g_installed = m_previous;
    MessageService::setInstance(m_previous);
    EXPECT_TRUE(m_answers.isEmpty()) << m_answers.size() << " queued answer(s) were never asked for";
}

void ScriptedMessageService::answer(int modalResult, const QString &expectText)
{
    m_answers.append({modalResult, expectText});
}

namespace {

// A modal window in place of the box while the event loop runs, as long as
// the box would take at least.
void showAsWindow(const MessageRequest &r, const std::function<void()> &meanwhile)
{
    // Guarded pointer, because the window below may be deleted while the box's event loop runs.
    QPointer<QWidget> below = QApplication::activeWindow();
    QDialog box(MessageOwner());
    box.setWindowTitle(r.caption);
    box.setModal(true);
    auto *text = new QLabel(r.text, &box);
    auto *ok = new QPushButton(QStringLiteral("OK"), &box);
    auto *layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(ok);
    ok->setFocus();
    QTimer done;
    done.setInterval(5);
    // Without a callback the first tick already goes on to the activation check.
    bool read = !meanwhile;
    QObject::connect(&done, &QTimer::timeout, &box, [&] {
        if (!read) {
            read = true;
            // The callback may run an event loop of its own; a tick there could close the box
            // before it returned.
            done.stop();
            meanwhile();
            done.start();
            return;
        }
        // Closes only once active, so the window below has really lost the focus; otherwise it
        // asks again every 5 ms.
        if (QApplication::activeWindow() == &box)
            box.done(QDialog::Accepted);
        else
            box.activateWindow();
    });
    done.start();
    box.exec();
    if (below && !QApplication::activeWindow()) {
        below->activateWindow();
        const bool active = QTest::qWaitForWindowActive(below);
        Q_UNUSED(active) // a test that types on checks its window itself
    }
}

} // namespace

int ScriptedMessageService::show(const MessageRequest &r)
{
    m_shown.append({r.caption, r.text, r.type, r.buttons, r.focused, r.buttonTexts});
    if (m_asWindows) {
        // Emptied before it runs, so a box opened from inside the callback does not start it
        // again.
        const auto meanwhile = std::exchange(m_meanwhile, {});
        // A copy, since further boxes or clear() during the callback change m_shown and would
        // invalidate a reference.
        const ShownMessage shown = m_shown.last();
        showAsWindow(r, meanwhile ? std::function<void()>([&] { meanwhile(shown); }) : std::function<void()>());
    }
    if (m_answers.isEmpty()) {
        if (!m_allowUnexpected)
            ADD_FAILURE() << "unexpected message box \"" << r.caption.toStdString() << "\": "
                          << r.text.toStdString();
        return modalResultOf(r.focused);
    }
    const Answer a = m_answers.takeFirst();
    if (!a.expectText.isEmpty())
        EXPECT_TRUE(r.text.contains(a.expectText))
            << "box text \"" << r.text.toStdString() << "\" lacks \"" << a.expectText.toStdString() << "\"";
    return a.result;
}

} // namespace rdesk::test
