#pragma once
// The catalogue of the program's windows and dialogs, each with a factory
// that builds it as the program does, over a program folder with the shipped
// language table in German and one open event.
//
// A new window adds one line to `Windows()` in WindowCatalog.cpp (and its
// area to LINK in CMakeLists.txt); the tests then check that the table has a
// row for each of its texts and that its mnemonics do not clash.

#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "data/LongLivedObjects.h"
#include "frame/RlyMain.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace rdesk::test {

// The program's long-lived objects over a temporary program folder holding
// the shipped language table; settings in German (language 3); event 1
// ("Stadtstaffel", zero time 10:00 on 14.06.2025) open; the main window built.
class WindowEnv
{
public:
    WindowEnv();
    ~WindowEnv();
    WindowEnv(const WindowEnv &) = delete;
    WindowEnv &operator=(const WindowEnv &) = delete;

    TRlyMainForm &Main() { return *m_main; }

    // Keeps `window` until the environment ends and returns it.
    template <class W>
    W *Own(std::unique_ptr<W> window)
    {
        W *w = window.get();
        m_owned.push_back(std::move(window));
        return w;
    }

    TestFolder folder;
    ScriptedMessageService messages;

private:
    TLongLivedObjects m_objects;
    std::unique_ptr<TRlyMainForm> m_main;
    std::vector<std::unique_ptr<QWidget>> m_owned;
};

struct WindowEntry
{
    const char *name;
    std::function<QWidget *(WindowEnv &)> make;
    // False for windows built on parts of the frame whose own captions carry
    // no mnemonics yet (the child-window menus, the selection frame's
    // button): their texts are checked, their mnemonics not.
    bool checkMnemonics = true;
};

// Every window and dialog of the program.
const std::vector<WindowEntry> &Windows();

// Fills the open event with a sample of a small relay as an organiser sets it
// up: categories with fees and start settings, twelve clubs of two nations,
// twelve teams with their runners and chips, controls with a start and a
// marked route, a forked course and one in one piece with their parts, and
// the courses of the legs. The windows of the catalogue then show real rows.
void FillSampleEvent();

} // namespace rdesk::test
