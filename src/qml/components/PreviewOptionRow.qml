import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts

// A tick-box row of the print preview's options: icon, title, an optional subtitle, the box at the
// row's far end. The box shows `value` (the controller's); a tick only asks for the change
// (`valueToggled`) and the row follows the controller's answer.
CheckDelegate {
    id: row

    property bool value: false
    property string subtitle: ""
    property url iconSource

    signal valueToggled(bool on)

    Layout.fillWidth: true
    // Delegates take no focus by default; these rows are the page's own controls.
    focusPolicy: Qt.StrongFocus
    checked: value
    topPadding: 6
    bottomPadding: 6
    leftPadding: 8
    rightPadding: 8

    onToggled: {
        row.valueToggled(checked)
        // The click set `checked` itself; from here on it follows the controller again.
        checked = Qt.binding(function () { return row.value })
    }

    // Enter ticks as Space does.
    Keys.onReturnPressed: row.valueToggled(!row.value)
    Keys.onEnterPressed: row.valueToggled(!row.value)

    Accessible.name: text
    Accessible.description: subtitle

    contentItem: Item {
        implicitWidth: line.implicitWidth + row.indicator.width + row.spacing
        implicitHeight: line.implicitHeight

        RowLayout {
            id: line
            anchors.fill: parent
            // Room for the box, which the style draws at the row's far end.
            anchors.leftMargin: row.mirrored ? row.indicator.width + row.spacing : 0
            anchors.rightMargin: row.mirrored ? 0 : row.indicator.width + row.spacing
            spacing: 12

            IconImage {
                source: row.iconSource
                sourceSize.width: 22
                sourceSize.height: 22
                color: "#616161"
                visible: row.iconSource.toString() !== ""
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    text: row.text
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
                Label {
                    Layout.fillWidth: true
                    visible: row.subtitle !== ""
                    text: row.subtitle
                    font.pixelSize: 13
                    color: "#757575"
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }
    }
}
