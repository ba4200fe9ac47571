#pragma once
// The start-up window: shown while the program sets up its data and builds
// the main window, freed when the main window is there.

#include <QWidget>

#include <memory>

namespace Ui {
class TSplashForm;
}

namespace rdesk {

class TSplashForm : public QWidget
{
    Q_OBJECT

public:
    // Borderless, always on top, 263 x 187 pixels, centred on the screen.
    TSplashForm();
    ~TSplashForm() override;

    // Shows the window and paints it at once.
    void ShowNow();

private:
    std::unique_ptr<Ui::TSplashForm> ui;
};

} // namespace rdesk
