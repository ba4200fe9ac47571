#include "support/ScriptedMessageService.h"

#include <gtest/gtest.h>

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

int ScriptedMessageService::show(const MessageRequest &r)
{
    m_shown.append({r.caption, r.text, r.type, r.buttons, r.focused, r.buttonTexts});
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
