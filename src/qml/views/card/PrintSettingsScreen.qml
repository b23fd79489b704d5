pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel
import Qt.labs.platform as Platform

// The card layout editor. Every slider stop, exact value, switch, language choice, reset, undo
// and import is handed to PrintSettingsController at once, which applies and stores it; the
// screen itself holds only the section shown.
Page {
    id: screen
    objectName: "printSettingsScreen"
    // Shown in the title bar, and what a screen reader names the page.
    title: "إعدادات طباعة الكرت"

    // 0 on every visit.
    property int selectedSection: 0

    function reset() {
        PrintSettingsController.resetToDefaults()
        ToastCenter.show("تم", "تم إعادة الإعدادات الافتراضية")
    }

    function openExactValue(row, entry) {
        exactValue.row = row
        exactValue.title = entry.dialogTitle
        exactValue.fieldLabel = entry.fieldLabel
        exactValue.rangeText = entry.rangeText
        exactValue.openWith(entry.valueText)
    }

    // A new visit starts with nothing to undo.
    Component.onCompleted: PrintSettingsController.clearUndoHistory()

    Shortcut {
        sequence: "Ctrl+Z"
        enabled: PrintSettingsController.canUndo
        onActivated: PrintSettingsController.undo()
    }

    LayoutEditorRowModel {
        id: rowModel
        section: screen.selectedSection
        settings: PrintSettingsController.settings
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 4

            ToolButton {
                id: back
                objectName: "backButton"
                // Right to left, back points to the right.
                contentItem: Icon {
                    name: "back"
                    color: Theme.mutedIcon
                    fillMode: Image.Pad
                    mirror: true
                }
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 400
                ToolTip.text: "رجوع"
                Accessible.name: "رجوع"
                Accessible.onPressAction: back.clicked()
                onClicked: Navigator.back()
            }

            Label {
                objectName: "screenTitle"
                Layout.fillWidth: true
                text: screen.title
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
            }

            ToolButton {
                id: exportButton
                objectName: "exportButton"
                text: "تصدير"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/download.svg"
                icon.color: Theme.mutedIcon
                display: AbstractButton.TextBesideIcon
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 400
                ToolTip.text: "تصدير التخطيط إلى ملف"
                Accessible.name: text
                Accessible.description: ToolTip.text
                Accessible.onPressAction: exportButton.clicked()
                onClicked: exportDialog.open()
            }

            ToolButton {
                id: importButton
                objectName: "importButton"
                text: "استيراد"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/upload.svg"
                icon.color: Theme.mutedIcon
                display: AbstractButton.TextBesideIcon
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 400
                ToolTip.text: "استيراد تخطيط من ملف"
                Accessible.name: text
                Accessible.description: ToolTip.text
                Accessible.onPressAction: importButton.clicked()
                onClicked: importDialog.open()
            }

            ToolButton {
                id: undoButton
                objectName: "undoButton"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/undo.svg"
                icon.color: Theme.mutedIcon
                enabled: PrintSettingsController.canUndo
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 400
                ToolTip.text: "تراجع"
                Accessible.name: "تراجع"
                Accessible.onPressAction: undoButton.clicked()
                onClicked: PrintSettingsController.undo()
            }

            ToolButton {
                id: resetButton
                objectName: "resetButton"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/restore.svg"
                icon.color: Theme.mutedIcon
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 400
                ToolTip.text: "إعادة تعيين"
                Accessible.name: "إعادة تعيين"
                Accessible.onPressAction: resetButton.clicked()
                onClicked: screen.reset()
            }

            // For the technician: the program, its server and platform and the last log lines,
            // ready to paste into a message.
            ToolButton {
                id: diagnosticsButton
                objectName: "copyDiagnosticsButton"
                text: "نسخ معلومات التشخيص"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/content_copy.svg"
                icon.color: Theme.mutedIcon
                display: AbstractButton.IconOnly
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 400
                ToolTip.text: text
                Accessible.name: text
                Accessible.onPressAction: diagnosticsButton.clicked()
                onClicked: DiagnosticsController.copyToClipboard()
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        LayoutSectionRail {
            objectName: "sectionRail"
            Layout.fillHeight: true
            sections: rowModel.sections
            selectedIndex: screen.selectedSection
            language: PrintSettingsController.previewLanguage
            onSectionChosen: index => screen.selectedSection = index
            onLanguageChosen: value => PrintSettingsController.setLanguage(value)
        }

        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Theme.divider }

        ScrollView {
            id: content
            objectName: "sectionContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                id: section
                readonly property var sectionData: rowModel.sections[screen.selectedSection]

                anchors.left: parent.left
                anchors.leftMargin: 24
                y: 24
                width: Math.min(700, content.availableWidth - 48)
                spacing: 0

                Label {
                    objectName: "sectionHeader"
                    Layout.fillWidth: true
                    text: section.sectionData ? section.sectionData.header : ""
                    font.pixelSize: 22
                    font.bold: true
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }
                Label {
                    objectName: "sectionSubtitle"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: text.length > 0
                    text: section.sectionData ? section.sectionData.subtitle : ""
                    font.pixelSize: 13
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
                Item { Layout.preferredHeight: 20 }

                Repeater {
                    model: rowModel

                    delegate: ColumnLayout {
                        id: entry
                        objectName: "layoutRow_" + field

                        required property int index
                        required property string kind
                        required property string field
                        required property string label
                        required property var unit
                        required property var minimum
                        required property var maximum
                        required property var divisions
                        required property var value
                        required property var valueText
                        required property var sliderPosition
                        required property var rangeText
                        required property var dialogTitle
                        required property var fieldLabel
                        required property string heading

                        Layout.fillWidth: true
                        spacing: 0

                        // The membership section's switches come under their own heading.
                        ColumnLayout {
                            Layout.fillWidth: true
                            visible: entry.heading.length > 0
                            spacing: 0
                            Item { Layout.preferredHeight: 24 }
                            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }
                            Item { Layout.preferredHeight: 8 }
                            Label {
                                objectName: "switchesHeading"
                                text: entry.heading
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                Accessible.role: Accessible.Heading
                            }
                            Item { Layout.preferredHeight: 8 }
                        }

                        // A row is either a setting or a switch; the other one stays hidden.
                        SettingRow {
                            objectName: visible ? "settingRow_" + entry.field : ""
                            Layout.fillWidth: true
                            visible: entry.kind !== "switch"
                            label: entry.label
                            unit: entry.unit ?? ""
                            minimum: entry.minimum ?? 0
                            maximum: entry.maximum ?? 1
                            divisions: entry.divisions ?? 1
                            sliderPosition: entry.sliderPosition ?? 0
                            valueText: entry.valueText ?? ""
                            dialogTitle: entry.dialogTitle ?? ""
                            onMoved: position => PrintSettingsController.updateSettings(rowModel.sliderChange(entry.index, position))
                            // A drag is one step to undo.
                            onDragStarted: PrintSettingsController.beginChange()
                            onDragFinished: PrintSettingsController.endChange()
                            onEditRequested: screen.openExactValue(entry.index, entry)
                        }

                        RowLayout {
                            objectName: visible ? "switchRow_" + entry.field : ""
                            Layout.fillWidth: true
                            visible: entry.kind === "switch"
                            // The barcode's rows, when shown, keep a little distance from its switch.
                            Layout.bottomMargin: screen.selectedSection === 5 ? 16 : 0
                            spacing: 12
                            Label {
                                Layout.fillWidth: true
                                text: entry.label
                                font.pixelSize: 14
                            }
                            Switch {
                                id: toggle
                                objectName: parent.visible ? "switch_" + entry.field : ""
                                checked: entry.value === true
                                Accessible.name: entry.label
                                Accessible.onPressAction: toggle.toggle()
                                onToggled: PrintSettingsController.updateSettings(rowModel.switchChange(entry.index, checked))
                            }
                        }
                    }
                }

                Item { Layout.preferredHeight: 24 }
            }
        }

        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: Theme.divider }

        ColumnLayout {
            objectName: "previewPanel"
            Layout.preferredWidth: 340
            Layout.maximumWidth: 340
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                spacing: 8

                Icon {
                    name: "visibility"
                    size: 20
                    color: Theme.mutedIcon
                }
                Label {
                    Layout.fillWidth: true
                    text: "معاينة حية"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.panelHeading
                    elide: Text.ElideRight
                }
                Label {
                    text: "الشكل الفعلي"
                    font.pixelSize: 12
                    color: Theme.mutedIcon
                }
                Switch {
                    id: realSwitch
                    objectName: "realRenderingSwitch"
                    Accessible.name: "الشكل الفعلي"
                    Accessible.description: "عرض الكرت كما سيُطبع بدل المخطط"
                    Accessible.onPressAction: realSwitch.toggle()
                }
            }

            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                LiveCardPreviewItem {
                    id: preview
                    objectName: "livePreview"
                    anchors.fill: parent
                    anchors.margins: 16
                    settings: PrintSettingsController.settings
                    language: PrintSettingsController.previewLanguage
                    realRendering: realSwitch.checked
                    Accessible.role: Accessible.Graphic
                    Accessible.name: realRendering ? "الكرت كما سيُطبع" : "معاينة حية للكرت"
                }

                ErrorLine {
                    objectName: "previewError"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    visible: realSwitch.checked && text.length > 0
                    text: preview.renderError
                    font.pixelSize: 12
                }
            }
        }
    }

    ExactValueDialog {
        id: exactValue
        rows: rowModel
        onSaved: change => PrintSettingsController.updateSettings(change)
    }

    // The platform's own file dialogs (Qt's widget dialog where the desktop has none).
    Platform.FileDialog {
        id: exportDialog
        objectName: "exportDialog"
        title: "تصدير إعدادات الطباعة"
        fileMode: Platform.FileDialog.SaveFile
        defaultSuffix: "json"
        nameFilters: ["تخطيط الكرت (*.json)"]
        folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation)
        onAccepted: PrintSettingsController.exportLayout(file)
    }

    Platform.FileDialog {
        id: importDialog
        objectName: "importDialog"
        title: "استيراد إعدادات الطباعة"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["تخطيط الكرت (*.json)", "كل الملفات (*)"]
        folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation)
        onAccepted: PrintSettingsController.importLayout(file)
    }
}
