#pragma once
// Qt
#include <QDialog>

class QKeyEvent;

namespace tarvis {
class Session;
}  // namespace tarvis

namespace tarvis::ui {

class MessageBoxes;

// What the two analyser windows share: they read the session and never
// write the file; they work each time they become active (shown, or back
// from one of our boxes); they release what a showing held once per
// showing, however it ends; and Ctrl+Q in them, seen before the focused
// control, switches the session's number base.
class AnalyserBase : public QDialog {
    Q_OBJECT
public:
    // How many times the activation work ran; shows the activation rule at work.
    int activationCount() const { return activationCount_; }

protected:
    // Whether Ctrl+Q goes on to the focused control after the switch.
    enum class NumberBaseKey { Consumed, PassedOn };

    AnalyserBase(Session& session, MessageBoxes& boxes, NumberBaseKey key, QWidget* parent);
    ~AnalyserBase() override;

    // Each time the window becomes the active one.
    virtual void activated() = 0;
    // Once per showing, after it ends.
    virtual void released() = 0;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void done(int result) override;

    Session& session_;
    MessageBoxes& boxes_;

private:
    class KeyWatcher;
    void releaseOnce();

    KeyWatcher* keys_;
    int activationCount_ = 0;
    bool releasedThisShowing_ = true;
};

}  // namespace tarvis::ui
