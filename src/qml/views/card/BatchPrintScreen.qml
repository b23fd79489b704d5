pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The print list's members as one batch: preparing starts when the page opens, a row per member
// shows his card ready (a small picture of it) or why it was skipped, and the whole batch prints
// as one job or saves as one PDF. Everything shown comes from the page's own controller.
// Keyboard: Tab reaches the rows, Up and Down move between them, Delete removes the row, Enter
// prepares a skipped row again.
Page {
    id: screen
    objectName: "batchPrintScreen"
    title: "قائمة الطباعة"

    required property BatchPrintController controller

    readonly property string iconPath: "qrc:/qt/qml/Tessel/assets/icons/"
    readonly property bool canSend: !controller.isPreparing && !controller.isBusy && controller.readyCount > 0

    header: ToolBar {
        objectName: "batchTitleBar"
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
                focus: true
                text: "رجوع"
                Accessible.name: text
                Accessible.onPressAction: backButton.clicked()
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: Navigator.back()
            }

            Label {
                objectName: "batchTitle"
                text: screen.title
                font.pixelSize: 20
                font.bold: true
            }

            Item { Layout.fillWidth: true }

            // A print or a save under way: every card is written again and, for a print, read
            // back at the chosen printer's resolution first.
            BusyIndicator {
                objectName: "batchBusy"
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                running: screen.controller.isBusy
                visible: running
                Accessible.name: "جارٍ تجهيز الكروت للطباعة"
            }

            Button {
                id: clearButton
                objectName: "batchClearButton"
                enabled: !screen.controller.isBusy && screen.controller.total > 0
                text: "إفراغ القائمة"
                icon.source: screen.iconPath + "delete.svg"
                flat: true
                Accessible.name: "إفراغ قائمة الطباعة"
                Accessible.onPressAction: clearButton.clicked()
                onClicked: screen.controller.clearAll()
            }

            Button {
                id: saveButton
                objectName: "batchSavePdfButton"
                enabled: screen.canSend
                text: "حفظ PDF"
                icon.source: screen.iconPath + "save.svg"
                flat: true
                Accessible.name: text
                Accessible.onPressAction: saveButton.clicked()
                onClicked: screen.controller.savePdfAsync(screen.Window.window)
            }

            Button {
                id: printButton
                objectName: "batchPrintAllButton"
                enabled: screen.canSend
                text: "طباعة الكل"
                icon.source: screen.iconPath + "print.svg"
                highlighted: true
                Accessible.name: text
                Accessible.onPressAction: printButton.clicked()
                onClicked: screen.controller.printAllAsync(screen.Window.window)
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The choices for every card of the batch.
        ScrollView {
            objectName: "batchOptions"
            // The choices stay as they are while the batch is being printed or saved.
            enabled: !screen.controller.isBusy
            Layout.preferredWidth: 320
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 4

                Label {
                    Layout.margins: 12
                    text: "مكونات رقم العضوية"
                    font.bold: true
                    color: Theme.secondaryText
                }
                PreviewOptionRow {
                    objectName: "batchDefaultGroupOption"
                    iconName: "category"
                    text: "المجموعة الافتراضية"
                    value: screen.controller.showDefaultGroup
                    onValueToggled: on => screen.controller.showDefaultGroup = on
                }
                PreviewOptionRow {
                    objectName: "batchCategoryGroupOption"
                    iconName: "label"
                    text: "الفئة"
                    value: screen.controller.showCategoryGroup
                    onValueToggled: on => screen.controller.showCategoryGroup = on
                }
                PreviewOptionRow {
                    objectName: "batchMembershipGroupOption"
                    iconName: "credit_card"
                    text: "العضوية"
                    value: screen.controller.showMembershipGroup
                    onValueToggled: on => screen.controller.showMembershipGroup = on
                }
                PreviewOptionRow {
                    objectName: "batchPowerOption"
                    iconName: "confirmation-number"
                    text: "الولوية"
                    value: screen.controller.showPower
                    onValueToggled: on => screen.controller.showPower = on
                }
                Label {
                    Layout.margins: 12
                    text: "إعدادات إضافية"
                    font.bold: true
                    color: Theme.secondaryText
                }
                PreviewOptionRow {
                    objectName: "batchBarcodeOption"
                    iconName: "qr-code"
                    text: "إظهار الباركود"
                    value: screen.controller.showBarcode
                    onValueToggled: on => screen.controller.showBarcode = on
                }
                Label {
                    Layout.margins: 12
                    Layout.fillWidth: true
                    text: "لغة الكرت: " + (PrintSettingsController.previewLanguage === "ar" ? "العربية" : "الإنجليزية")
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
            }
        }

        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Theme.divider }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 12
            spacing: 8

            // Preparing: how far it is, and a way to stop what has not started.
            RowLayout {
                objectName: "batchProgress"
                Layout.fillWidth: true
                visible: screen.controller.isPreparing
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        objectName: "batchProgressText"
                        text: screen.controller.progressText
                    }
                    ProgressBar {
                        objectName: "batchProgressBar"
                        Layout.fillWidth: true
                        from: 0
                        to: Math.max(1, screen.controller.total)
                        value: screen.controller.done
                        Accessible.name: screen.controller.progressText
                    }
                }
                Button {
                    id: cancelButton
                    objectName: "batchCancelButton"
                    text: "إلغاء"
                    Accessible.name: "إلغاء التجهيز"
                    Accessible.onPressAction: cancelButton.clicked()
                    onClicked: screen.controller.cancel()
                }
            }

            Label {
                objectName: "batchSummary"
                visible: !screen.controller.isPreparing && screen.controller.total > 0
                text: "جاهز: " + screen.controller.readyCount + "    تم تخطيه: " + screen.controller.skippedCount
                font.pixelSize: 15
            }

            Label {
                objectName: "batchEmpty"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: screen.controller.total === 0
                text: "قائمة الطباعة فارغة"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.secondaryText
                font.pixelSize: 16
            }

            ListView {
                id: list
                objectName: "batchList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: screen.controller.total > 0
                clip: true
                model: screen.controller.cards
                spacing: 4
                keyNavigationEnabled: true
                activeFocusOnTab: true
                currentIndex: 0
                // Up and Down move the current row; the keyboard focus goes with it.
                onActiveFocusChanged: {
                    if (list.activeFocus && list.currentItem)
                        list.currentItem.forceActiveFocus()
                }
                onCurrentItemChanged: {
                    if (list.activeFocus && list.currentItem)
                        list.currentItem.forceActiveFocus()
                }
                Accessible.role: Accessible.List
                Accessible.name: "كروت الدفعة"
                ScrollBar.vertical: ScrollBar { }

                delegate: ItemDelegate {
                    id: row

                    required property int index
                    required property string name
                    required property string cardNumber
                    required property bool busy
                    required property bool ready
                    required property bool skipped
                    required property string stateText
                    required property var picture
                    required property string accessibleName

                    objectName: "batchRow" + index
                    width: ListView.view.width
                    implicitHeight: 96
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: accessibleName
                    onClicked: list.currentIndex = row.index
                    // Delete takes the row out, Enter tries a skipped one again.
                    Keys.onDeletePressed: {
                        if (!row.busy && !screen.controller.isBusy)
                            screen.controller.removeAt(row.index)
                    }
                    Keys.onReturnPressed: {
                        if (row.skipped && !screen.controller.isBusy)
                            screen.controller.retryAt(row.index)
                    }
                    background: Rectangle {
                        color: row.skipped ? "#FFF4F4" : (row.hovered ? Theme.hoveredRow : "white")
                        border.width: row.activeFocus ? 2 : 1
                        border.color: row.activeFocus ? Theme.primary : Theme.divider
                        radius: 6
                    }

                    contentItem: RowLayout {
                        spacing: 12

                        // The card as it prints, at a glance; a sign while it is not there.
                        Item {
                            Layout.preferredWidth: 128
                            Layout.preferredHeight: 80
                            // The card's edge, as on the preview's grey pane.
                            Rectangle {
                                anchors.centerIn: parent
                                width: 130
                                height: 82
                                visible: row.ready
                                color: "white"
                                border.color: Theme.fieldBorder
                            }
                            PictureItem {
                                objectName: "batchCardPicture"
                                anchors.centerIn: parent
                                width: 128
                                height: 80
                                visible: row.ready
                                image: row.picture
                                Accessible.role: Accessible.Graphic
                                Accessible.name: "كرت " + row.name
                            }
                            BusyIndicator {
                                anchors.centerIn: parent
                                running: row.busy
                                visible: running
                                width: 36
                                height: 36
                            }
                            Icon {
                                anchors.centerIn: parent
                                visible: row.skipped
                                name: "warning_amber"
                                size: 36
                                color: Theme.red
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.name
                                font.pixelSize: 15
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: row.cardNumber.length > 0
                                // Digits read left to right inside the Arabic row.
                                text: "\u202A" + row.cardNumber + "\u202C"
                                color: Theme.secondaryText
                                horizontalAlignment: Text.AlignLeft
                            }
                            Label {
                                objectName: "batchRowState"
                                Layout.fillWidth: true
                                text: row.stateText
                                color: row.skipped ? Theme.red : (row.ready ? Theme.green : Theme.secondaryText)
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                        }

                        Button {
                            objectName: "batchRetryButton"
                            visible: row.skipped
                            enabled: !screen.controller.isBusy
                            flat: true
                            text: "إعادة المحاولة"
                            icon.source: screen.iconPath + "restart_alt.svg"
                            Accessible.name: "إعادة المحاولة: " + row.name
                            Accessible.onPressAction: screen.controller.retryAt(row.index)
                            onClicked: screen.controller.retryAt(row.index)
                        }
                        Button {
                            objectName: "batchRemoveButton"
                            visible: !row.busy
                            enabled: !screen.controller.isBusy
                            flat: true
                            text: "إزالة"
                            icon.source: screen.iconPath + "delete.svg"
                            Accessible.name: "إزالة من قائمة الطباعة: " + row.name
                            Accessible.onPressAction: screen.controller.removeAt(row.index)
                            onClicked: screen.controller.removeAt(row.index)
                        }
                    }
                }
            }
        }
    }
}
