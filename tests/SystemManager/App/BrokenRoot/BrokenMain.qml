// A root document that does not load: the program must end with -1, in order.
import QtQuick 2.15

Item {
    width: missingValue +
}
