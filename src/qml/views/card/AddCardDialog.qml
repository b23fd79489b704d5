pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core
import Tessel

// Registers a new card for the member: the number the card reader read, or the one typed, and
// which serial port is the reader. Made for each opening with its own controller, which goes
// when the dialog closes (that stops the reader and closes its port). The add itself, its checks
// and its toasts are the controller's.
Dialog {
    id: dialog
    objectName: "addCardDialog"

    required property AddCardController controller
    readonly property SerialPortController reader: controller.serialController

    modal: true
    focus: true
    // Also while a card is being added: the add goes on, and its toast still shows.
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(460, (parent ? parent.width : 460) - 48)
    padding: 20
    title: "إضافة كرت جديد"

    function add() {
        dialog.controller.addCardAsync(field.text)
    }

    function showPortSelector() {
        portSelector.show()
    }

    onOpened: field.forceActiveFocus()

    // A number the reader reads replaces whatever is in the field.
    Connections {
        target: dialog.reader
        function onCardNumberChanged() {
            if (dialog.reader.cardNumber.length > 0)
                field.text = dialog.reader.cardNumber
        }
    }
    Connections {
        target: dialog.controller
        function onCloseRequested() {
            dialog.close()
        }
    }

    header: Label {
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        text: dialog.title
        font.pixelSize: 18
        font.bold: true
        horizontalAlignment: Text.AlignLeft
    }

    ColumnLayout {
        anchors.fill: parent
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 12

        Button {
            id: portButton
            objectName: "addCardPortButton"
            Layout.fillWidth: true
            highlighted: true
            text: dialog.controller.portButtonText
            // A port's name as the system writes it, not in capitals.
            font.capitalization: Font.MixedCase
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/usb.svg"
            icon.color: "white"
            Accessible.name: text
            Accessible.onPressAction: portButton.clicked()
            onClicked: dialog.showPortSelector()
        }

        ErrorLine {
            objectName: "addCardReaderError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: dialog.reader ? dialog.reader.error : ""
            horizontalAlignment: Text.AlignHCenter
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Label {
                text: "رقم الكرت"
                color: field.activeFocus ? Theme.primary : Theme.secondaryText
                font.pixelSize: 13
            }
            TextField {
                id: field
                objectName: "addCardNumberField"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                selectByMouse: true
                placeholderText: "أدخل رقم الكرت أو استخدم القارئ"
                Accessible.name: "رقم الكرت"
                Accessible.description: placeholderText
                inputMethodHints: Qt.ImhDigitsOnly
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                horizontalAlignment: TextInput.AlignLeft
                // Room for the card icon at the start (right); paddings are not mirrored.
                rightPadding: 44
                leftPadding: 12
                font.pixelSize: 16
                // Typed or pasted, only the digits stay, the cursor where it was among them.
                onTextEdited: {
                    const digits = dialog.controller.digitsOnly(text)
                    if (digits !== text) {
                        const cursor = dialog.controller.digitsOnly(text.substring(0, cursorPosition)).length
                        text = digits
                        cursorPosition = cursor
                    }
                    dialog.controller.numberEdited(text)
                }
                onAccepted: dialog.add()

                background: Rectangle {
                    radius: 6
                    color: "white"
                    border.width: field.activeFocus ? 2 : 1
                    border.color: field.activeFocus ? Theme.primary : Theme.fieldBorder
                }

                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "credit_card"
                    size: 22
                }
            }
        }

        Rectangle {
            objectName: "addCardReadIndicator"
            Layout.fillWidth: true
            visible: dialog.controller.readText.length > 0
            implicitHeight: readRow.implicitHeight + 20
            radius: 8
            color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.1)
            border.width: 1
            border.color: Theme.green

            RowLayout {
                id: readRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8

                Icon {
                    name: "check_circle"
                    size: 22
                    color: Theme.green
                }
                Label {
                    objectName: "addCardReadText"
                    Layout.fillWidth: true
                    text: dialog.controller.readText
                    color: Theme.green
                    font.bold: true
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    footer: RowLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item { Layout.fillWidth: true }
        Button {
            id: cancel
            objectName: "addCardCancel"
            Layout.bottomMargin: 8
            text: "إلغاء"
            flat: true
            enabled: !dialog.controller.isAdding
            Accessible.name: text
            Accessible.onPressAction: cancel.clicked()
            onClicked: dialog.close()
        }
        Button {
            id: confirm
            objectName: "addCardConfirm"
            Layout.bottomMargin: 8
            Layout.rightMargin: 16
            text: "إضافة"
            highlighted: true
            enabled: !dialog.controller.isAdding
            Accessible.name: text
            Accessible.onPressAction: confirm.clicked()
            onClicked: dialog.add()

            contentItem: RowLayout {
                spacing: 8

                Item {
                    implicitWidth: 20
                    implicitHeight: 20

                    Icon {
                        anchors.centerIn: parent
                        visible: !dialog.controller.isAdding
                        name: "add"
                        size: 20
                        color: "white"
                    }
                    BusyIndicator {
                        objectName: "addCardBusy"
                        anchors.fill: parent
                        padding: 0
                        visible: dialog.controller.isAdding
                        running: visible
                        Material.accent: "white"
                        Accessible.ignored: true
                    }
                }
                Label {
                    text: confirm.text
                    color: "white"
                    font.bold: true
                }
            }
        }
    }

    ReaderPortSelector {
        id: portSelector
        reader: dialog.reader
        ports: dialog.controller.ports
        // Back to the number field, chosen or not.
        onClosed: field.forceActiveFocus()
    }
}
