#pragma once
// A child window opened as the user opens it: through its item of the main
// window's menu, waited for until it shows.

#include "support/QtTestHelpers.h"

#include "frame/RlyMain.h"

#include <QAction>
#include <QLatin1String>

#include <gtest/gtest.h>

namespace rdesk::test {

// The window of class `Form` that the menu item named `item` opens; null
// (with a failed expectation) when the item is missing or disabled or no
// such window shows. The menus are brought up to date first, as opening the
// menu does.
template <typename Form>
Form *openFromMenu(TRlyMainForm &main, const char *item)
{
    main.UpdateMenus();
    QAction *action = main.findChild<QAction *>(QLatin1String(item));
    EXPECT_TRUE(action && action->isEnabled()) << item;
    if (!action)
        return nullptr;
    action->trigger();
    Form *w = nullptr;
    EXPECT_TRUE(eventually([&] {
        w = main.findChild<Form *>();
        return w && w->isVisible();
    })) << item;
    return w;
}

} // namespace rdesk::test
