import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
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

    readonly property PrintSettingsController ctrl: App.printSettings
    // 0 on every visit.
    property int selectedSection: 0

    function reset() {
        ctrl.resetToDefaults()
        App.toasts.show("تم", "تم إعادة الإعدادات الافتراضية")
    }

    // A new visit starts with nothing to undo.
    Component.onCompleted: ctrl.clearUndoHistory()

    Shortcut {
        sequences: [StandardKey.Undo]
        enabled: screen.ctrl.canUndo
        onActivated: screen.ctrl.undo()
    }

    LayoutEditorRowModel {
        id: rows
        section: screen.selectedSection
        settings: screen.ctrl.settings
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 4

            ToolButton {
                id: backButton
                objectName: "backButton"
                // Right to left, back points to the right.
                contentItem: IconImage {
                    source: "qrc:/qt/qml/Tessel/assets/icons/back.svg"
                    sourceSize.width: 24
                    sourceSize.height: 24
                    fillMode: Image.Pad
                    mirror: true
                    color: backButton.Material.foreground
                }
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: "رجوع"
                Accessible.name: "رجوع"
                onClicked: App.navigator.back()
            }

            Label {
                objectName: "screenTitle"
                Layout.fillWidth: true
                text: "إعدادات طباعة الكرت"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
            }

            ToolButton {
                objectName: "exportButton"
                text: "تصدير"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/download.svg"
                display: AbstractButton.TextBesideIcon
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: "تصدير التخطيط إلى ملف"
                Accessible.name: text
                Accessible.description: ToolTip.text
                onClicked: exportDialog.open()
            }

            ToolButton {
                objectName: "importButton"
                text: "استيراد"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/upload.svg"
                display: AbstractButton.TextBesideIcon
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: "استيراد تخطيط من ملف"
                Accessible.name: text
                Accessible.description: ToolTip.text
                onClicked: importDialog.open()
            }

            ToolButton {
                objectName: "undoButton"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/undo.svg"
                enabled: screen.ctrl.canUndo
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: "تراجع"
                Accessible.name: "تراجع"
                onClicked: screen.ctrl.undo()
            }

            ToolButton {
                objectName: "resetButton"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/restore.svg"
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: "إعادة تعيين"
                Accessible.name: "إعادة تعيين"
                onClicked: screen.reset()
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        LayoutSectionRail {
            objectName: "sectionRail"
            Layout.fillHeight: true
            sections: rows.sections
            selectedIndex: screen.selectedSection
            language: screen.ctrl.previewLanguage
            onSectionChosen: function (index) { screen.selectedSection = index }
            onLanguageChosen: function (value) { screen.ctrl.setLanguage(value) }
        }

        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: "#E0E0E0" }

        ScrollView {
            id: content
            objectName: "sectionContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                id: section
                readonly property var sectionData: rows.sections[screen.selectedSection]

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
                    color: "#757575"
                    wrapMode: Text.Wrap
                }
                Item { Layout.preferredHeight: 20 }

                Repeater {
                    id: rowRepeater
                    model: rows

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
                            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#E0E0E0" }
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

                        Loader {
                            Layout.fillWidth: true
                            sourceComponent: entry.kind === "switch" ? switchRow : settingRow
                        }

                        Component {
                            id: settingRow
                            SettingRow {
                                objectName: "settingRow_" + entry.field
                                label: entry.label
                                unit: entry.unit
                                minimum: entry.minimum
                                maximum: entry.maximum
                                divisions: entry.divisions
                                sliderPosition: entry.sliderPosition
                                valueText: entry.valueText
                                dialogTitle: entry.dialogTitle
                                onMoved: function (position) {
                                    screen.ctrl.updateSettings(rows.sliderChange(entry.index, position))
                                }
                                // A drag is one step to undo.
                                onDragStarted: screen.ctrl.beginChange()
                                onDragFinished: screen.ctrl.endChange()
                                onEditRequested: screen.openExactValue(entry.index, entry)
                            }
                        }

                        Component {
                            id: switchRow
                            RowLayout {
                                objectName: "switchRow_" + entry.field
                                // The barcode's rows, when shown, keep a little distance from its switch.
                                Layout.bottomMargin: screen.selectedSection === 5 ? 16 : 0
                                spacing: 12
                                Label {
                                    Layout.fillWidth: true
                                    text: entry.label
                                    font.pixelSize: 14
                                }
                                Switch {
                                    objectName: "switch_" + entry.field
                                    checked: entry.value === true
                                    Accessible.name: entry.label
                                    onToggled: screen.ctrl.updateSettings(rows.switchChange(entry.index, checked))
                                }
                            }
                        }
                    }
                }

                Item { Layout.preferredHeight: 24 }
            }
        }

        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: "#E0E0E0" }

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

                IconImage {
                    source: "qrc:/qt/qml/Tessel/assets/icons/visibility.svg"
                    sourceSize.width: 20
                    sourceSize.height: 20
                    color: "#616161"
                }
                Label {
                    Layout.fillWidth: true
                    text: "معاينة حية"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: "#424242"
                    elide: Text.ElideRight
                }
                Label {
                    text: "الشكل الفعلي"
                    font.pixelSize: 12
                    color: "#616161"
                }
                Switch {
                    id: realSwitch
                    objectName: "realRenderingSwitch"
                    Accessible.name: "الشكل الفعلي"
                    Accessible.description: "عرض الكرت كما سيُطبع بدل المخطط"
                }
            }

            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#E0E0E0" }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                LiveCardPreviewItem {
                    id: preview
                    objectName: "livePreview"
                    anchors.fill: parent
                    anchors.margins: 16
                    settings: screen.ctrl.settings
                    language: screen.ctrl.previewLanguage
                    realRendering: realSwitch.checked
                    Accessible.role: Accessible.Graphic
                    Accessible.name: realRendering ? "الكرت كما سيُطبع" : "معاينة حية للكرت"
                }

                Label {
                    objectName: "previewError"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    visible: realSwitch.checked && text.length > 0
                    text: preview.renderError
                    color: "#C62828"
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
        }
    }

    function openExactValue(row, entry) {
        exactValue.row = row
        exactValue.title = entry.dialogTitle
        exactValue.fieldLabel = entry.fieldLabel
        exactValue.rangeText = entry.rangeText
        exactValue.openWith(entry.valueText)
    }

    ExactValueDialog {
        id: exactValue
        property int row: -1
        filter: function (text) { return rows.filterInput(text) }
        check: function (text) { return rows.exactValueCheck(exactValue.row, text) }
        onSaved: function (change) { screen.ctrl.updateSettings(change) }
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
        onAccepted: screen.ctrl.exportLayout(file)
    }

    Platform.FileDialog {
        id: importDialog
        objectName: "importDialog"
        title: "استيراد إعدادات الطباعة"
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: ["تخطيط الكرت (*.json)", "كل الملفات (*)"]
        folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation)
        onAccepted: screen.ctrl.importLayout(file)
    }
}
