import QtQuick
import Tessel.Core

// A line of error text in red, announced to screen readers as an alert. (A plain Text: a Label
// would publish itself as static text whatever role it is given.)
Text {
    color: Theme.error
    wrapMode: Text.Wrap
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
}
