#pragma once

#include <QKeyEvent>

// A key event as one int: the key with its Shift, Ctrl, Alt and Meta modifiers (keypad and
// other flags left out), so that a switch can name combinations such as Qt::ControlModifier |
// Qt::Key_C.
inline int keyWithModifiers(const QKeyEvent* e)
{
    constexpr int mask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return e->key() | (static_cast<int>(e->modifiers()) & mask);
}
