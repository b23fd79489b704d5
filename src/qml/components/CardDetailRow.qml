import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// One line of the print preview's card details: a small grey icon, the label in grey, and the
// value pushed to the row's far end in semi-bold.
RowLayout {
    id: row

    property url iconSource
    property string label
    property string value
    property color valueColor: "#212121"

    Layout.fillWidth: true
    spacing: 8

    IconImage {
        source: row.iconSource
        sourceSize.width: 18
        sourceSize.height: 18
        color: "#757575"
    }
    Label {
        text: row.label
        color: "#757575"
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
