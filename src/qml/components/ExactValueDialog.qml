import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// Typing one value of the layout exactly. The caller fills the texts and names the row; what
// typing keeps and what saving accepts are the row model's. A refused value keeps the dialog
// open with its message under the field; an accepted one is reported with `saved(change)` and
// the dialog closes.
Dialog {
    id: dialog
    objectName: "exactValueDialog"

    required property LayoutEditorRowModel rows
    // The row of `rows` being edited.
    property int row: -1
    property string fieldLabel
    property string rangeText
    property string errorText

    signal saved(var change)

    // Opens on `value`, as the value box shows it, selected so that typing replaces it. Selected
    // before opening: from the second opening on, the field keeps its focus within the dialog and
    // has the keyboard as soon as the dialog shows, before `opened` (the end of its enter
    // transition), so a quick typist's first key would otherwise land after the old value.
    function openWith(value) {
        errorText = ""
        field.text = value
        field.selectAll()
        typedSinceOpening = false
        open()
    }

    // Whether a key reached the field since `openWith`: what the typist has started to write
    // must not be selected again (and replaced by the next key) when the enter transition ends.
    property bool typedSinceOpening: false

    function save() {
        errorText = rows.exactValueError(row, field.text)
        if (errorText.length > 0)
            return
        saved(rows.exactValueChange(row, field.text))
        close()
    }

    modal: true
    focus: true
    // Tapping outside or Escape: as "إلغاء".
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: 360
    padding: 24
    topPadding: 16

    onOpened: {
        field.forceActiveFocus()
        if (!typedSinceOpening)
            field.selectAll()
    }

    header: Label {
        objectName: "exactValueTitle"
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        leftPadding: 24
        rightPadding: 24
        topPadding: 20
        text: dialog.title
        font.pixelSize: 18
        font.bold: true
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
    }

    ColumnLayout {
        width: parent.width
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 6

        Label {
            Layout.fillWidth: true
            text: dialog.fieldLabel
            font.pixelSize: 12
            color: field.activeFocus ? Theme.primary : Theme.mutedIcon
            horizontalAlignment: Text.AlignLeft
        }

        TextField {
            id: field
            objectName: "exactValueField"
            Layout.fillWidth: true
            font.pixelSize: 16
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            // Numbers read left to right, also in the right-to-left dialog.
            horizontalAlignment: TextInput.AlignLeft
            LayoutMirroring.enabled: false
            selectByMouse: true
            Accessible.name: dialog.fieldLabel
            Accessible.description: dialog.rangeText
            // Anything but digits and "." is dropped as it is typed or pasted.
            onTextEdited: {
                dialog.typedSinceOpening = true
                const kept = dialog.rows.filterInput(text)
                if (kept !== text) {
                    const cursor = Math.max(0, cursorPosition - (text.length - kept.length))
                    text = kept
                    cursorPosition = Math.min(cursor, kept.length)
                }
            }
            onAccepted: dialog.save()
        }

        Label {
            objectName: "exactValueRange"
            Layout.fillWidth: true
            text: dialog.rangeText
            font.pixelSize: 12
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignLeft
        }

        ErrorLine {
            objectName: "exactValueError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: dialog.errorText
            font.pixelSize: 12
            horizontalAlignment: Text.AlignLeft
        }
    }

    // Read from the start: "إلغاء", then "حفظ" at the end of the line.
    footer: RowLayout {
        // Popups do not inherit the window's mirroring.
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Item { Layout.fillWidth: true }
        Button {
            id: cancel
            objectName: "exactValueCancel"
            Layout.bottomMargin: 8
            text: "إلغاء"
            flat: true
            Accessible.name: text
            Accessible.onPressAction: cancel.clicked()
            onClicked: dialog.reject()
        }
        Button {
            id: save
            objectName: "exactValueSave"
            // The end of the line: the dialog's left edge, right to left.
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            text: "حفظ"
            flat: true
            highlighted: true
            Accessible.name: text
            Accessible.onPressAction: save.clicked()
            onClicked: dialog.save()
        }
    }
}
