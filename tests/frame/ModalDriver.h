#pragma once
// Drives a dialog that the code under test runs modally: waits until a
// dialog of class D is the active modal widget, then runs `act` on it. When
// another dialog comes up instead, it is closed so that the test ends.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace rdesk::test {

template <class D>
void pollModal(std::shared_ptr<std::function<void(D &)>> act, int left)
{
    if (auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget())) {
        (*act)(*dialog);
        return;
    }
    if (left > 0) {
        QTimer::singleShot(10, [act, left] { pollModal<D>(act, left - 1); });
        return;
    }
    if (QWidget *other = QApplication::activeModalWidget())
        other->close();
}

template <class D>
void whenModal(std::function<void(D &)> act, int attempts = 300)
{
    auto shared = std::make_shared<std::function<void(D &)>>(std::move(act));
    QTimer::singleShot(0, [shared, attempts] { pollModal<D>(shared, attempts); });
}

} // namespace rdesk::test
