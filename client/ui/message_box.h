// The client's message boxes: one OK button, no icon, modal to their owner.
#pragma once

#include <QString>
#include <QWidget>

inline constexpr unsigned MB_OK = 0;             // an ordinary box
inline constexpr unsigned MB_TOPMOST = 0x40000;  // the box stays above all other windows

// Shows the box and returns once the user has closed it.
void showMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags);
