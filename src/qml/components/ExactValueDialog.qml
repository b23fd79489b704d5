import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Typing one value of the layout exactly. The caller fills the texts and supplies the two
// functions that belong to the row: `filter` (what typing keeps) and `check` (on saving:
// {ok, error, change}). A refused value keeps the dialog open with its message under the field;
// an accepted one is reported with `saved(change)` and the dialog closes.
Dialog {
    id: dialog
    objectName: "exactValueDialog"

    property string fieldLabel
    property string rangeText
    property string errorText
    property var filter: function (text) { return text }
    property var check: function (text) { return { ok: false, error: "", change: {} } }

    signal saved(var change)

    // Opens on `value`, as the value box shows it.
    function openWith(value) {
        errorText = ""
        field.text = value
        open()
    }

    function save() {
        const result = check(field.text)
        if (!result.ok) {
            errorText = result.error
            return
        }
        errorText = ""
        saved(result.change)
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
        field.selectAll()
    }

    contentItem: ColumnLayout {
        spacing: 6

        Label {
            text: dialog.fieldLabel
            font.pixelSize: 12
            color: field.activeFocus ? Material.accentColor : "#616161"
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
                const kept = dialog.filter(text)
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
            text: dialog.rangeText
            font.pixelSize: 12
            color: "#757575"
        }

        Label {
            objectName: "exactValueError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: dialog.errorText
            font.pixelSize: 12
            color: "#C62828"
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    // Read from the start: "إلغاء", then "حفظ" at the end of the line.
    footer: RowLayout {
        spacing: 8

        Item { Layout.fillWidth: true }
        Button {
            objectName: "exactValueCancel"
            Layout.bottomMargin: 8
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: dialog.reject()
        }
        Button {
            objectName: "exactValueSave"
            Layout.rightMargin: 16
            Layout.leftMargin: 16
            Layout.bottomMargin: 8
            text: "حفظ"
            flat: true
            highlighted: true
            Accessible.name: text
            onClicked: dialog.save()
        }
    }
}
