import QtQuick
import QtQuick.Controls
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
    // Shown in the title bar, and what a screen reader names the page.
    title: "معاينة الكرت"

    required property CardPrintPreviewController controller

    readonly property bool canPrint: CardController.canPrintCard
    readonly property string iconPath: "qrc:/qt/qml/Tessel/assets/icons/"

    header: ToolBar {
        objectName: "previewTitleBar"
        Material.background: "white"
        Material.foreground: Theme.text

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
                // Ready for the keyboard as soon as the page opens.
                focus: true
                text: "رجوع"
                Accessible.name: text
                Accessible.onPressAction: backButton.clicked()
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: Navigator.back()
            }

            Label {
                objectName: "previewTitle"
                text: screen.title
                font.pixelSize: 20
                font.bold: true
            }

            CardLanguageSegments {
                objectName: "languageSegments"
                value: PrintSettingsController.previewLanguage
                onChosen: lang => PrintSettingsController.setLanguage(lang)
            }

            Item { Layout.fillWidth: true }

            Button {
                id: printButton
                objectName: "printButton"
                visible: screen.canPrint
                text: "طباعة"
                icon.source: screen.iconPath + "print.svg"
                highlighted: true
                Accessible.name: text
                Accessible.onPressAction: printButton.clicked()
                onClicked: screen.controller.printCardAsync(screen.Window.window)
            }

            ToolButton {
                id: settingsButton
                objectName: "settingsButton"
                icon.source: screen.iconPath + "settings.svg"
                display: AbstractButton.IconOnly
                text: "إعدادات الطباعة"
                Accessible.name: text
                ToolTip.visible: hovered
                Accessible.onPressAction: settingsButton.clicked()
                ToolTip.text: text
                onClicked: Navigator.push(Routes.printSettings)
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
                objectName: "loadingText"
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

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 48
            color: Theme.error
        }
        ErrorLine {
            objectName: "photoFailedText"
            Layout.alignment: Qt.AlignHCenter
            text: "فشل في تحميل الصورة"
            color: Theme.text
            font.pixelSize: 16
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
                    color: Theme.infoBox

                    ColumnLayout {
                        id: details
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10

                            Icon {
                                name: "credit-card"
                                size: 26
                                color: Theme.blueText
                            }
                            Label {
                                objectName: "displayCardNumber"
                                Layout.fillWidth: true
                                text: screen.controller.displayCardNumber
                                color: Theme.blueText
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
                                color: screen.controller.selectedCardActive ? Theme.statusActive : Theme.statusInactive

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
                            iconName: "calendar"
                            label: "تاريخ الإنشاء"
                            value: screen.controller.selectedCardCreateDateText
                        }
                        CardDetailRow {
                            objectName: "statusRow"
                            iconName: "fingerprint"
                            label: "الحالة"
                            value: screen.controller.selectedCardStatusText
                        }
                        CardDetailRow {
                            objectName: "frozenRow"
                            visible: screen.controller.selectedCardFrozen
                            iconName: "snowflake"
                            label: "مجمد"
                            value: "نعم"
                            valueColor: Theme.warning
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

                        Icon {
                            name: "person"
                            size: 22
                            color: Theme.mutedIcon
                        }
                        Label {
                            objectName: "firstName"
                            text: screen.controller.fName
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
                        model: screen.controller.nameParts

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
                        visible: screen.controller.defaultGroupName !== undefined
                        iconName: "home"
                        text: "المجموعة الافتراضية: " + (screen.controller.defaultGroupName ?? "")
                        value: screen.controller.showDefaultGroup
                        onValueToggled: on => screen.controller.toggleDefaultGroup(on)
                    }
                    PreviewOptionRow {
                        objectName: "categoryGroupOption"
                        visible: screen.controller.categoryGroupName !== undefined
                        iconName: "category"
                        text: "الفئة: " + (screen.controller.categoryGroupName ?? "")
                        value: screen.controller.showCategoryGroup
                        onValueToggled: on => screen.controller.toggleCategoryGroup(on)
                    }
                    PreviewOptionRow {
                        objectName: "membershipGroupOption"
                        visible: screen.controller.membershipGroupName !== undefined
                        iconName: "people"
                        text: "العضوية: " + (screen.controller.membershipGroupName ?? "")
                        value: screen.controller.showMembershipGroup
                        onValueToggled: on => screen.controller.toggleMembershipGroup(on)
                    }
                    PreviewOptionRow {
                        objectName: "powerOption"
                        visible: screen.controller.hasPower
                        iconName: "sort"
                        text: "الولوية: " + screen.controller.powerText
                        value: screen.controller.showPower
                        onValueToggled: on => screen.controller.togglePower(on)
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
                        text: screen.controller.groupId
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
                        value: screen.controller.showBarcode
                        onValueToggled: on => screen.controller.toggleBarcode(on)
                    }
                }

                Item { Layout.preferredHeight: 0 }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Theme.divider
        }

        // The card as it will print.
        Rectangle {
            objectName: "previewPane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.pageBackground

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
                        id: previewPrintAction
                        objectName: "previewPrintAction"
                        visible: screen.canPrint
                        enabled: preview.shownRevision > 0
                        text: "طباعة"
                        icon.source: screen.iconPath + "print.svg"
                        flat: true
                        Accessible.name: "طباعة المعاينة"
                        ToolTip.visible: hovered
                        Accessible.onPressAction: previewPrintAction.clicked()
                        ToolTip.text: Accessible.name
                        onClicked: screen.controller.printPreviewDocumentAsync(screen.Window.window)
                    }
                    Button {
                        id: savePdfAction
                        objectName: "savePdfAction"
                        enabled: preview.shownRevision > 0
                        text: "حفظ PDF"
                        icon.source: screen.iconPath + "save.svg"
                        flat: true
                        Accessible.name: text
                        Accessible.onPressAction: savePdfAction.clicked()
                        onClicked: screen.controller.savePdfAsync(screen.Window.window)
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
                        border.color: Theme.fieldBorder
                    }

                    CardPdfPreviewItem {
                        id: preview
                        objectName: "cardPreview"
                        anchors.fill: parent
                        // Room under the page for the barcode warning.
                        anchors.bottomMargin: 56
                        controller: screen.controller
                        maximumPageWidth: 1000
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "معاينة الكرت"
                    }

                    // Until the first page is there (see the loading view for why a Loader).
                    Loader {
                        anchors.centerIn: parent
                        active: preview.shownRevision === 0 && preview.errorText === ""
                        sourceComponent: BusyIndicator { }
                    }

                    // A document that could not be made or drawn says why in place of the page.
                    ErrorLine {
                        objectName: "previewError"
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 32, 600)
                        visible: text !== ""
                        text: preview.errorText
                        font.pixelSize: 16
                        horizontalAlignment: Text.AlignHCenter
                    }

                    // Right under the page: the bars of this card blur together.
                    ErrorLine {
                        objectName: "barcodeWarning"
                        x: preview.x + preview.pageRect.x
                        y: preview.y + preview.pageRect.y + preview.pageRect.height + 12
                        width: preview.pageRect.width
                        visible: text !== "" && preview.shownRevision > 0
                        text: screen.controller.barcodeWarning
                        color: Theme.warning
                        font.pixelSize: 15
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
        }
    }
}
