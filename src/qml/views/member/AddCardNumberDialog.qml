import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core
import Tessel

// Adds a card to the member shown by typing its number. The add action is the detail
// controller's; when the server refuses the card, its message shows here and the dialog stays
// open with the number as it was.
Dialog {
    id: dialog
    objectName: "addCardDialog"

    required property MemberDetailController detail
    property bool adding: false
    property string failure

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    padding: 20
    title: "إضافة كرت جديد"
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    function add() {
        if (dialog.adding || field.text.trim().length === 0)
            return
        dialog.adding = true
        dialog.failure = ""
        dialog.detail.addCardAsync(field.text.trim()).then(function (added) {
            dialog.adding = false
            if (added)
                dialog.close()
            else
                dialog.failure = CardController.error
        })
    }

    onOpened: field.forceActiveFocus()

    header: Label {
        LayoutMirroring.enabled: true
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        text: dialog.title
        font.pixelSize: 18
        font.bold: true
        horizontalAlignment: Text.AlignLeft
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 8

        TextField {
            id: field
            objectName: "addCardNumberField"
            Layout.fillWidth: true
            placeholderText: "رقم الكرت"
            Accessible.name: placeholderText
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            horizontalAlignment: TextInput.AlignLeft
            enabled: !dialog.adding
            onAccepted: dialog.add()
        }
        Label {
            objectName: "addCardError"
            Layout.fillWidth: true
            visible: dialog.failure.length > 0
            text: dialog.failure
            color: Theme.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    footer: RowLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item { Layout.fillWidth: true }
        Button {
            objectName: "addCardCancel"
            Layout.bottomMargin: 8
            text: "إلغاء"
            flat: true
            enabled: !dialog.adding
            Accessible.name: text
            onClicked: dialog.close()
        }
        Button {
            objectName: "addCardConfirm"
            Layout.bottomMargin: 8
            Layout.rightMargin: 16
            text: "إضافة"
            highlighted: true
            enabled: !dialog.adding && field.text.trim().length > 0
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/add.svg"
            Accessible.name: text
            onClicked: dialog.add()
        }
    }
}
