#pragma once
// The three long-lived objects of the program over a temporary program
// folder, and the main window built on them.

#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "data/LongLivedObjects.h"
#include "frame/Pictures.h"
#include "frame/RlyMain.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace rdesk::test {

class MainFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetApplicationTitle();
        paths::setProgramName(QStringLiteral("rdesk3"));
    }

    void TearDown() override
    {
        main.reset();
        SetMainWindow(nullptr);
        objects.Release();
        paths::setProgramName({});
    }

    // Settings read from `iniText` (the settings file; Language=1 shows the
    // texts as written), event configuration, event database object.
    void CreateObjects(const QByteArray &iniText = "[General]\r\nLanguage=1\r\n")
    {
        folder.write(QStringLiteral("rdesk3.ini"), iniText);
        objects.CreateAppCfg();
        objects.CreateWKCfg();
        objects.CreateWKDaten();
    }

    TRlyMainForm &StartMain(const AreaRegistration &registerAreas = {})
    {
        main = std::make_unique<TRlyMainForm>(registerAreas);
        SetMainWindow(main.get());
        return *main;
    }

    template <class T = QAction>
    T *Item(const char *name) const
    {
        T *item = main->findChild<T *>(QLatin1String(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }

    QString SettingsText() const { return QString::fromLatin1(folder.read(QStringLiteral("rdesk3.ini"))); }

    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyAppCfg> &appCfg = objects.appCfg;
    std::unique_ptr<TRlyWKCfg> &wkCfg = objects.wkCfg;
    std::unique_ptr<TRlyWKDaten> &wkDaten = objects.wkDaten;
    std::unique_ptr<TRlyMainForm> main;
};

// A child window as the child-window base builds them: registers in the
// window list when created and leaves it when closed; it may refuse to close
// (a pending change the user did not want to lose).
class TTestChild : public QWidget
{
public:
    TTestChild(QWidget *owner, IMainFormUtil *util) : QWidget(owner, Qt::Window), m_util(util)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Fenster %1").arg(++s_created));
        m_util->AddWindow(windowTitle(), this);
    }

    bool Refuse = false;
    static inline int s_created = 0;
    static inline QStringList s_closeOrder;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        s_closeOrder.append(windowTitle());
        if (Refuse) {
            event->ignore();
            return;
        }
        m_util->RemoveWindow(windowTitle(), this);
        event->accept();
    }

private:
    IMainFormUtil *m_util;
};

} // namespace rdesk::test
