import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core

// A tick-box row of the print preview's options: icon, title, an optional subtitle, the box at the
// row's far end. The box shows `value` (the controller's); a tick only asks for the change
// (`valueToggled`) and the row follows the controller's answer.
CheckDelegate {
    id: row

    property bool value: false
    property string subtitle: ""
    property string iconName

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
    // A screen reader's press or toggle ticks the box as a click does.
    Accessible.onPressAction: row.valueToggled(!row.value)
    Accessible.onToggleAction: row.valueToggled(!row.value)

    contentItem: RowLayout {
        spacing: 12

        Icon {
            name: row.iconName
            size: 22
            color: Theme.mutedIcon
            visible: row.iconName !== ""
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
                color: Theme.secondaryText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }

        // Room for the box, which the style draws at the row's far end.
        Item {
            Layout.preferredWidth: row.indicator ? row.indicator.width : 0
        }
    }
}
