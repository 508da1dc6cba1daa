#pragma once

class QAbstractSpinBox;
class QComboBox;

namespace Veltrane {

// Controls whose change commands the controller take only the operator's
// deliberate choice. A closed combo box steps to the next entry on every
// arrow key (and each auto-repeat), Page Up or Down, Home, End, typed
// letter and wheel turn, and reports each step as activated; a spin box
// steps on every wheel turn over it. Guarded, they do none of that: the
// closed box's entry changes only by a pick in its open list (a click, or
// Enter on the highlighted entry), so that QComboBox::activated is a
// choice; a wheel turn goes on to the widget below. The keys that open the
// list (Space, F4, Alt+Down) and the spin box's own typing and keys stay.
namespace DeliberateChoice {

void guard(QComboBox *box);
void guard(QAbstractSpinBox *box);

} // namespace DeliberateChoice
} // namespace Veltrane
