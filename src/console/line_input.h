#pragma once
// Line input: asks a question (the prompt and "? "), lets the player type and
// edit one line, and turns it into a text or a number; a refused line is asked
// again after "Redo from start".

#include "console/console.h"
#include "console/line_editor.h"
#include "console/line_input_parse.h"
#include "console/text.h"

namespace vorpax {

Text inputLine(Console& console, const Text& prompt);
Single inputNumber(Console& console, const Text& prompt);

}  // namespace vorpax
