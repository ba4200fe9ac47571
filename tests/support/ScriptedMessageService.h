#pragma once
// A message service for tests: answers boxes from a queue and records every
// box shown. A box without a queued answer fails the test (and answers with
// the box's focused button, so the code under test can go on).

#include "platform/MessageService.h"

#include <QList>

#include <functional>

namespace rdesk::test {

struct ShownMessage
{
    QString caption;
    QString text;
    MsgType type;
    MsgButtons buttons;
    MsgButton focused;
    QHash<MsgButton, QString> buttonTexts;
};

class ScriptedMessageService final : public MessageService
{
public:
    // Installs itself for its lifetime; restores the previous service after.
    ScriptedMessageService();
    ~ScriptedMessageService() override;

    // Queues the result of the next box; when `expectText` is not empty the
    // box's text must contain it.
    void answer(int modalResult, const QString &expectText = {});
    // Lets any number of boxes through with their focused button, unrecorded
    // as failures (for code whose messages the test does not care about).
    void allowUnexpected(bool allow) { m_allowUnexpected = allow; }
    // Each box comes up as a modal window over the window it belongs to and
    // takes the focus from it, as the program's own boxes do, and goes (with
    // its scripted answer) once the event loop has run with it active; the
    // window below gets the focus back as a window manager gives it.
    void showAsWindows(bool on) { m_asWindows = on; }
    // What happens while the user reads the next box (with showAsWindows):
    // `meanwhile` runs once the box is up, inside its event loop, and the
    // box goes only after it returned. Once.
    void whileShown(std::function<void(const ShownMessage &)> meanwhile) { m_meanwhile = std::move(meanwhile); }

    int show(const MessageRequest &request) override;

    const QList<ShownMessage> &shown() const { return m_shown; }
    const ShownMessage &last() const { return m_shown.last(); }
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear() { m_shown.clear(); m_answers.clear(); }

private:
    struct Answer
    {
        int result;
        QString expectText;
    };
    QList<Answer> m_answers;
    QList<ShownMessage> m_shown;
    bool m_allowUnexpected = false;
    bool m_asWindows = false;
    std::function<void(const ShownMessage &)> m_meanwhile;
    MessageService *m_previous;
};

} // namespace rdesk::test
