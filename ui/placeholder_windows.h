#pragma once

class QDialog;
class QWidget;

namespace tarvis::ui {

// The two analyser windows as empty, hidden dialogs with their captions and
// client sizes, so the main window's menu can already show them modally.
QDialog* MakePatternWindow(QWidget* parent);
QDialog* MakeFrequencyWindow(QWidget* parent);

}  // namespace tarvis::ui
