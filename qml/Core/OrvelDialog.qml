import QtQuick 2.15
import QtQuick.Controls 2.15

// The shared dialog. Qt makes a dialog's standard buttons (OK, Cancel, Close ...) with no parent,
// so a dialog that goes with its page (one made on each visit of a tab, a strip's form) would
// leave its buttons behind, each with its background, label and ripple: they are handed back here,
// and go at the next turn of the event loop.
Dialog {
    Component.onDestruction: standardButtons = Dialog.NoButton
}
