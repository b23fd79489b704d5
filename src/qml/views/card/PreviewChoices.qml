import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The admin's choices for this one print: which words of the name are printed (the first name
// always is), what makes up the membership number (shown as it will print), and the barcode.
// Each box only asks the controller; the boxes follow its answer.
ColumnLayout {
    id: choices

    required property CardPrintPreviewController controller

    spacing: 16

    // Which words of the name are printed.
    ColumnLayout {
        objectName: "namesBox"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 4

        Label {
            text: "اختيار الأسماء"
            font.pixelSize: 18
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 12

            Icon {
                name: "person"
                size: 22
                color: Theme.mutedIcon
            }
            Label {
                objectName: "firstName"
                text: choices.controller.fName
                color: Theme.mutedIcon
                font.pixelSize: 15
                font.bold: true
            }
            Label {
                text: " (ثابت)"
                color: Theme.mutedIcon
                font.pixelSize: 15
            }
            Item { Layout.fillWidth: true }
        }
        Repeater {
            model: choices.controller.nameParts

            delegate: PreviewOptionRow {
                required property string part
                required property bool selected
                required property int index
                required property var model

                objectName: "namePart" + index
                text: part
                iconName: "label"
                value: selected
                onValueToggled: on => model.selected = on
            }
        }
    }

    // What makes up the membership number.
    ColumnLayout {
        objectName: "membershipBox"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 4

        Label {
            text: "مكونات رقم العضوية"
            font.pixelSize: 18
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PreviewOptionRow {
            objectName: "defaultGroupOption"
            visible: choices.controller.defaultGroupName !== undefined
            iconName: "home"
            text: "المجموعة الافتراضية: " + (choices.controller.defaultGroupName ?? "")
            value: choices.controller.showDefaultGroup
            onValueToggled: on => choices.controller.toggleDefaultGroup(on)
        }
        PreviewOptionRow {
            objectName: "categoryGroupOption"
            visible: choices.controller.categoryGroupName !== undefined
            iconName: "category"
            text: "الفئة: " + (choices.controller.categoryGroupName ?? "")
            value: choices.controller.showCategoryGroup
            onValueToggled: on => choices.controller.toggleCategoryGroup(on)
        }
        PreviewOptionRow {
            objectName: "membershipGroupOption"
            visible: choices.controller.membershipGroupName !== undefined
            iconName: "people"
            text: "العضوية: " + (choices.controller.membershipGroupName ?? "")
            value: choices.controller.showMembershipGroup
            onValueToggled: on => choices.controller.toggleMembershipGroup(on)
        }
        PreviewOptionRow {
            objectName: "powerOption"
            visible: choices.controller.hasPower
            iconName: "sort"
            text: "الولوية: " + choices.controller.powerText
            value: choices.controller.showPower
            onValueToggled: on => choices.controller.togglePower(on)
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 4
            implicitHeight: 1
            color: Theme.divider
        }
        Label {
            objectName: "groupIdText"
            Layout.fillWidth: true
            Layout.minimumHeight: 24
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            text: choices.controller.groupId
            color: Theme.blueText
            font.pixelSize: 16
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Accessible.name: "رقم العضوية: " + text
        }
    }

    // Choices for this card only.
    ColumnLayout {
        objectName: "extraOptionsBox"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 4

        Label {
            text: "إعدادات إضافية"
            font.pixelSize: 18
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        PreviewOptionRow {
            objectName: "barcodeOption"
            iconName: "qr-code"
            text: "إظهار الباركود"
            subtitle: "تفعيل/تعطيل الباركود لهذا الكرت فقط"
            value: choices.controller.showBarcode
            onValueToggled: on => choices.controller.toggleBarcode(on)
        }
    }
}
