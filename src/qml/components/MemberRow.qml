import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// One search result, bound to the roles of MemberListModel: avatar, full name and group line, and
// for an admin who may print, a control that puts the member in the print list or takes him out
// (also the Insert key on the row). A selected row is tinted blue; the row with the keyboard
// focus is outlined.
ItemDelegate {
    id: row

    required property int index
    required property string displayName
    required property string subtitle
    required property string initial
    required property url thumbnail
    required property bool selected
    required property string accessibleName
    required property bool inPrintList
    property bool showPrintListControl

    signal printListToggled()

    implicitHeight: 64
    leftPadding: 12
    rightPadding: 12

    Accessible.name: accessibleName
    Accessible.onPressAction: row.clicked()
    Accessible.selectable: true
    Accessible.selected: selected
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Insert && row.showPrintListControl) {
            row.printListToggled()
            event.accepted = true
        }
    }

    background: Rectangle {
        color: row.selected ? Theme.selectedRow : (row.hovered ? Theme.hoveredRow : "transparent")
        border.width: row.activeFocus ? 2 : 0
        border.color: Theme.primary
    }

    contentItem: RowLayout {
        spacing: 12

        MemberAvatar {
            Layout.alignment: Qt.AlignVCenter
            thumbnail: row.thumbnail
            initial: row.initial
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.displayName
                font.pixelSize: 14
                color: Theme.text
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                font.pixelSize: 12
                color: Theme.secondaryText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }

        ToolButton {
            objectName: "printListToggle"
            visible: row.showPrintListControl
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            padding: 8
            checkable: false
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/" + (row.inPrintList ? "check_circle.svg" : "print.svg")
            icon.color: row.inPrintList ? Theme.green : Theme.secondaryText
            icon.width: 20
            icon.height: 20
            text: row.inPrintList ? "إزالة من قائمة الطباعة" : "إضافة إلى قائمة الطباعة"
            display: AbstractButton.IconOnly
            // The row is one Tab stop; its control is reached by the mouse or the Insert key.
            focusPolicy: Qt.NoFocus
            Accessible.name: text
            Accessible.onPressAction: row.printListToggled()
            ToolTip.visible: hovered
            ToolTip.delay: 400
            ToolTip.text: text
            onClicked: row.printListToggled()
        }
    }
}
