#pragma once

// The one way both tools show a message box. Every box goes through a
// replaceable function, so that a test (or another front) answers it without
// a modal loop.

#include "zui/Box.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace zavron {

// Shows `box` over `owner` (may be null) and returns the answer.
using BoxFunction = std::function<Answer(QWidget* owner, const Box& box)>;

// Replaces the function in force; an empty function restores qtBox.
void setBoxFunction(BoxFunction f);
// Shows a box with the function in force.
Answer showBox(QWidget* owner, const Box& box);
// The Qt message box: plain text (server messages and workbook values show
// as they are, never as markup), modal.
Answer qtBox(QWidget* owner, const Box& box);

// Texts may break lines with a lone CR (code 13) or CR LF; Qt breaks on LF.
QString displayText(const QString& text);

} // namespace zavron
