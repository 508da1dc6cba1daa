#pragma once

class QDialog;
class QPushButton;

namespace Veltrane {

// Which button Enter presses. Left to itself, Qt makes every push button in
// a dialog auto-default: the first one in the focus chain is pressed by
// Enter in any field, and one that once had the focus takes Enter over. Here
// no push button is auto-default, in any window, also those added later; a
// dialog's own Save, Apply or OK is its one default button; Enter on a
// focused action button other than that presses nothing.
namespace DialogButtons {

// Puts the rule in force for the whole application, from the next polish of
// each push button on. Once is enough; later calls do nothing.
void install();

// own (its Save, Apply or OK) is the button that Enter in dialog's fields
// presses; with none, Enter there presses nothing. Installs the rule.
void enterPresses(QDialog *dialog, QPushButton *own);

} // namespace DialogButtons
} // namespace Veltrane
