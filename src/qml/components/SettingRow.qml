import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// One number of the card layout: its label, a slider over the row's range with its stops, and a
// value box that opens the exact-value dialog. The row only reports: every stop the slider moves
// to (`moved`), the start and end of a drag, and a tap on the value box.
RowLayout {
    id: row

    property string label
    property string unit
    property real minimum: 0
    property real maximum: 1
    property int divisions: 1
    property real sliderPosition: 0
    property string valueText
    property string dialogTitle

    signal moved(real position)
    signal dragStarted()
    signal dragFinished()
    signal editRequested()

    // The slider, for tests that drag it.
    readonly property alias slider: slider

    spacing: 12

    Label {
        Layout.preferredWidth: 160
        text: row.label
        font.pixelSize: 14
        // At the start of the line also for a Latin label ("DPI").
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
    }

    Slider {
        id: slider
        objectName: "settingSlider"
        Layout.fillWidth: true
        from: row.minimum
        to: row.maximum
        stepSize: (row.maximum - row.minimum) / row.divisions
        snapMode: Slider.SnapAlways
        value: row.sliderPosition
        // Every stop of a drag is applied and stored at once.
        onMoved: row.moved(value)
        onPressedChanged: pressed ? row.dragStarted() : row.dragFinished()
        Component.onDestruction: {
            if (pressed)
                row.dragFinished()
        }

        Accessible.name: row.label
    }

    AbstractButton {
        id: valueBox
        objectName: "valueBox"
        Layout.preferredWidth: 100
        implicitHeight: 36
        focusPolicy: Qt.StrongFocus
        onClicked: row.editRequested()

        Accessible.role: Accessible.Button
        Accessible.name: row.dialogTitle
        Accessible.description: row.valueText + " " + row.unit
        Accessible.onPressAction: valueBox.clicked()

        background: Rectangle {
            radius: 6
            color: valueBox.hovered ? Theme.hoveredRow : "white"
            border.width: valueBox.visualFocus ? 2 : 1
            border.color: valueBox.visualFocus ? Theme.primary : Theme.fieldBorder
        }

        contentItem: RowLayout {
            spacing: 4

            Label {
                objectName: "valueText"
                Layout.fillWidth: true
                text: row.valueText
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Label {
                text: row.unit
                font.pixelSize: 11
                color: Theme.secondaryText
            }
            Icon {
                Layout.rightMargin: 6
                Layout.leftMargin: 6
                name: "edit"
                size: 14
                color: Theme.secondaryText
            }
        }
    }
}
