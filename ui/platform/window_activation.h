#pragma once
// Qt
#include <QObject>
// Std
#include <functional>

class QWidget;

namespace tarvis::ui {

// Runs a window's activation handler each time the window becomes the
// application's active window because it was shown or got the focus back
// from another window of ours (a message box, a file dialog), but not when
// the user comes back from another application. Owned by the window.
class ActivationRule : public QObject {
public:
    ActivationRule(QWidget* window, std::function<void()> onActivate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void()> onActivate_;
    bool cameFromOtherApplication_ = false;
};

}  // namespace tarvis::ui
