import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core

// One line of the print preview's card details: a small grey icon, the label in grey, and the
// value pushed to the row's far end in semi-bold.
RowLayout {
    id: row

    property string iconName
    property string label
    property string value
    property color valueColor: Theme.text

    Layout.fillWidth: true
    spacing: 8

    Icon {
        name: row.iconName
        size: 18
        color: Theme.secondaryText
    }
    Label {
        text: row.label
        color: Theme.secondaryText
        font.pixelSize: 16
    }
    Item { Layout.fillWidth: true }
    Label {
        objectName: row.objectName + "Value"
        text: row.value
        color: row.valueColor
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
}
