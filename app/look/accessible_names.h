// What a screen reader hears for the window's fields, output boxes and grid.
#pragma once

class QWidget;

// Ties every label of the window to the field it names, and names each field
// after its label's caption, without colon or trailing blanks. The answer box
// of the lookup page has no label and is named after its page.
void nameFieldsForScreenReaders(QWidget* window);
