import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core
import Tessel

// One member's card before it is printed: the card's details, the choices for this print and the
// card exactly as it will print. Everything shown comes from the page's own controller, the card
// language from the print settings, the print permission from the card controller.
Page {
    id: screen
    objectName: "cardPrintPreviewScreen"

    required property CardPrintPreviewController controller

    readonly property bool canPrint: App.cards ? App.cards.canPrintCard : false
    readonly property string iconPath: "qrc:/qt/qml/Tessel/assets/icons/"
    readonly property color blue: "#1565C0"

    // Ready for the keyboard as soon as it opens.
    Component.onCompleted: backButton.forceActiveFocus()

    header: ToolBar {
        objectName: "previewTitleBar"
        Material.background: "white"
        Material.foreground: "#212121"

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 12

            ToolButton {
                id: backButton
                objectName: "backButton"
                icon.source: screen.iconPath + "back.svg"
                display: AbstractButton.IconOnly
                text: "رجوع"
                Accessible.name: text
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: App.navigator.back()
            }

            Label {
                objectName: "previewTitle"
                text: "معاينة الكرت"
                font.pixelSize: 20
                font.bold: true
            }

            CardLanguageSegments {
                objectName: "languageSegments"
                value: App.printSettings ? App.printSettings.previewLanguage : "en"
                onChosen: function (lang) { App.printSettings.setLanguage(lang) }
            }

            Item { Layout.fillWidth: true }

            Button {
                objectName: "printButton"
                visible: screen.canPrint
                text: "طباعة"
                icon.source: screen.iconPath + "print.svg"
                highlighted: true
                Accessible.name: text
                onClicked: screen.controller.printCardAsync()
            }

            ToolButton {
                objectName: "settingsButton"
                icon.source: screen.iconPath + "settings.svg"
                display: AbstractButton.IconOnly
                text: "إعدادات الطباعة"
                Accessible.name: text
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: App.navigator.push("/print-settings")
            }
        }
    }

    // While the photo is fetched. Made only while needed: a busy indicator that is merely hidden
    // can leave its fade-out running, and a running animation redraws the window without end.
    Loader {
        anchors.centerIn: parent
        active: screen.controller.isLoading

        sourceComponent: ColumnLayout {
            objectName: "loadingView"
            spacing: 16

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "جاري تحميل بيانات الكرت..."
                font.pixelSize: 16
            }
        }
    }

    // No photo: nothing can be shown or printed; the admin can only go back.
    ColumnLayout {
        objectName: "photoFailedView"
        anchors.centerIn: parent
        visible: screen.controller.photoFailed
        spacing: 12

        IconImage {
            Layout.alignment: Qt.AlignHCenter
            source: screen.iconPath + "error.svg"
            sourceSize.width: 48
            sourceSize.height: 48
            color: "#D32F2F"
        }
        Label {
            objectName: "photoFailedText"
            Layout.alignment: Qt.AlignHCenter
            text: "فشل في تحميل الصورة"
            font.pixelSize: 16
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    RowLayout {
        objectName: "previewPanes"
        anchors.fill: parent
        visible: !screen.controller.isLoading && screen.controller.hasPhoto
        spacing: 0

        // The options, on the reading-start side.
        ScrollView {
            id: optionsPane
            objectName: "optionsPane"
            Layout.preferredWidth: 400
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: optionsPane.availableWidth
                spacing: 16

                Item { Layout.preferredHeight: 0 }

                // The card being printed.
                Rectangle {
                    objectName: "cardDetailsBox"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    implicitHeight: details.implicitHeight + 32
                    radius: 12
                    color: "#E3F2FD"

                    ColumnLayout {
                        id: details
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10

                            IconImage {
                                source: screen.iconPath + "credit-card.svg"
                                sourceSize.width: 26
                                sourceSize.height: 26
                                color: screen.blue
                            }
                            Label {
                                objectName: "displayCardNumber"
                                Layout.fillWidth: true
                                text: screen.controller.displayCardNumber
                                color: screen.blue
                                font.pixelSize: 20
                                font.bold: true
                                font.letterSpacing: 2
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Rectangle {
                                objectName: "statusChip"
                                implicitWidth: chipText.implicitWidth + 20
                                implicitHeight: chipText.implicitHeight + 8
                                radius: height / 2
                                color: screen.controller.selectedCardActive ? "#2E7D32" : "#C62828"

                                Label {
                                    id: chipText
                                    objectName: "statusChipText"
                                    anchors.centerIn: parent
                                    text: screen.controller.selectedCardChipText
                                    color: "white"
                                    font.pixelSize: 13
                                    font.bold: true
                                }
                            }
                        }

                        CardDetailRow {
                            objectName: "createDateRow"
                            visible: screen.controller.selectedCardCreateDateText !== ""
                            iconSource: screen.iconPath + "calendar.svg"
                            label: "تاريخ الإنشاء"
                            value: screen.controller.selectedCardCreateDateText
                        }
                        CardDetailRow {
                            objectName: "statusRow"
                            iconSource: screen.iconPath + "fingerprint.svg"
                            label: "الحالة"
                            value: screen.controller.selectedCardStatusText
                        }
                        CardDetailRow {
                            objectName: "frozenRow"
                            visible: screen.controller.selectedCardFrozen
                            iconSource: screen.iconPath + "snowflake.svg"
                            label: "مجمد"
                            value: "نعم"
                            valueColor: "#EF6C00"
                        }
                    }
                }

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

                        IconImage {
                            source: screen.iconPath + "person.svg"
                            sourceSize.width: 22
                            sourceSize.height: 22
                            color: "#616161"
                        }
                        Label {
                            objectName: "firstName"
                            text: screen.controller.fName
                            color: "#616161"
                            font.pixelSize: 15
                            font.bold: true
                        }
                        Label {
                            text: " (ثابت)"
                            color: "#616161"
                            font.pixelSize: 15
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Repeater {
                        model: screen.controller.sNameParts

                        delegate: PreviewOptionRow {
                            required property string modelData
                            required property int index

                            objectName: "namePart" + index
                            text: modelData
                            iconSource: screen.iconPath + "label.svg"
                            value: screen.controller.nameSelection[index] === true
                            onValueToggled: function (on) { screen.controller.toggleNamePart(index, on) }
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
                        visible: screen.controller.defaultGroupName !== undefined
                        iconSource: screen.iconPath + "home.svg"
                        text: "المجموعة الافتراضية: " + (screen.controller.defaultGroupName ?? "")
                        value: screen.controller.showDefaultGroup
                        onValueToggled: function (on) { screen.controller.toggleDefaultGroup(on) }
                    }
                    PreviewOptionRow {
                        objectName: "categoryGroupOption"
                        visible: screen.controller.categoryGroupName !== undefined
                        iconSource: screen.iconPath + "category.svg"
                        text: "الفئة: " + (screen.controller.categoryGroupName ?? "")
                        value: screen.controller.showCategoryGroup
                        onValueToggled: function (on) { screen.controller.toggleCategoryGroup(on) }
                    }
                    PreviewOptionRow {
                        objectName: "membershipGroupOption"
                        visible: screen.controller.membershipGroupName !== undefined
                        iconSource: screen.iconPath + "people.svg"
                        text: "العضوية: " + (screen.controller.membershipGroupName ?? "")
                        value: screen.controller.showMembershipGroup
                        onValueToggled: function (on) { screen.controller.toggleMembershipGroup(on) }
                    }
                    PreviewOptionRow {
                        objectName: "powerOption"
                        visible: screen.controller.power !== 0
                        iconSource: screen.iconPath + "sort.svg"
                        text: "الولوية: " + screen.controller.powerText
                        value: screen.controller.showPower
                        onValueToggled: function (on) { screen.controller.togglePower(on) }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        implicitHeight: 1
                        color: "#E0E0E0"
                    }
                    Label {
                        objectName: "groupIdText"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 24
                        Layout.leftMargin: 8
                        Layout.rightMargin: 8
                        text: screen.controller.groupId
                        color: screen.blue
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
                        iconSource: screen.iconPath + "qr-code.svg"
                        text: "إظهار الباركود"
                        subtitle: "تفعيل/تعطيل الباركود لهذا الكرت فقط"
                        value: screen.controller.showBarcode
                        onValueToggled: function (on) { screen.controller.toggleBarcode(on) }
                    }
                }

                Item { Layout.preferredHeight: 0 }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: "#E0E0E0"
        }

        // The card as it will print.
        Rectangle {
            objectName: "previewPane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "#F5F5F5"

            ColumnLayout {
                id: previewColumn
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.topMargin: 16
                anchors.bottomMargin: 16
                // At most 1000 wide, in whole pixels so the page lands on the pixel grid.
                width: Math.floor(Math.min(1000, parent.width - 32))
                spacing: 12

                RowLayout {
                    objectName: "previewActions"
                    Layout.fillWidth: true
                    spacing: 8

                    Item { Layout.fillWidth: true }

                    Button {
                        objectName: "previewPrintAction"
                        visible: screen.canPrint
                        enabled: preview.shownRevision > 0
                        text: "طباعة"
                        icon.source: screen.iconPath + "print.svg"
                        flat: true
                        Accessible.name: "طباعة المعاينة"
                        ToolTip.visible: hovered
                        ToolTip.text: Accessible.name
                        onClicked: screen.controller.printPreviewDocumentAsync()
                    }
                    Button {
                        objectName: "savePdfAction"
                        enabled: preview.shownRevision > 0
                        text: "حفظ PDF"
                        icon.source: screen.iconPath + "save.svg"
                        flat: true
                        Accessible.name: text
                        onClicked: screen.controller.savePdfAsync()
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    // The card's edge on the grey pane.
                    Rectangle {
                        visible: preview.shownRevision > 0
                        x: preview.pageRect.x - 1
                        y: preview.pageRect.y - 1
                        width: preview.pageRect.width + 2
                        height: preview.pageRect.height + 2
                        color: "transparent"
                        border.color: "#BDBDBD"
                    }

                    CardPdfPreviewItem {
                        id: preview
                        objectName: "cardPreview"
                        anchors.fill: parent
                        controller: screen.controller
                        maximumPageWidth: 1000
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "معاينة الكرت"
                    }

                    // Until the first page is there (see the loading view for why a Loader).
                    Loader {
                        anchors.centerIn: parent
                        active: preview.shownRevision === 0 && screen.controller.pdfError === ""
                                && preview.renderError === ""
                        sourceComponent: BusyIndicator { }
                    }

                    // A document that could not be made or drawn says why in place of the page.
                    Label {
                        objectName: "previewError"
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 32, 600)
                        visible: text !== ""
                        text: screen.controller.pdfError !== "" ? screen.controller.pdfError : preview.renderError
                        color: "#C62828"
                        font.pixelSize: 16
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }

                Label {
                    objectName: "barcodeWarning"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: screen.controller.barcodeWarning
                    color: "#E65100"
                    font.pixelSize: 15
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
        }
    }
}
