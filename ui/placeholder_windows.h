#pragma once

class QDialog;
class QWidget;

namespace tarvis::ui {

// The byte frequency window as an empty, hidden dialog with its caption and
// client size, so the main window's menu can already show it modally.
QDialog* MakeFrequencyWindow(QWidget* parent);

}  // namespace tarvis::ui
