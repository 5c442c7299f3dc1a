#pragma once

class QDialog;
class QWidget;

namespace tarvis::ui {

// The pattern analyser window as an empty, hidden dialog with its caption and
// client size, so the main window's menu can already show it modally.
QDialog* MakePatternWindow(QWidget* parent);

}  // namespace tarvis::ui
