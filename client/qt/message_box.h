// The client's message boxes: one OK button, no icon, modal to their owner.
#pragma once

#include <QString>
#include <QWidget>

enum class BoxStacking {
    Ordinary,     // above its owner, like any dialog
    StaysOnTop,   // above all other windows
};

// Shows the box and returns once the user has closed it.
void showMessageBox(QWidget* owner, const QString& text, const QString& caption, BoxStacking stacking);
