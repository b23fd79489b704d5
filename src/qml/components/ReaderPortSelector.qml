pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// Which serial port is the card reader: one row per port the library lists. Opened from the
// add-card dialog and from the home screen's reader indicator; choosing a row selects the port
// (which starts reading it) and closes the selector, a click outside closes it without a choice.
Dialog {
    id: portSelector
    objectName: "portSelectorDialog"

    required property SerialPortController reader
    required property SerialPortListModel ports

    // The ports present now, then the selector.
    function show() {
        portSelector.reader.refreshPorts()
        portSelector.open()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: (parent ? parent.width : 600) - 48
    padding: 8
    title: "اختيار منفذ قارئ الكروت"

    header: Label {
        LayoutMirroring.enabled: true
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
        bottomPadding: 8
        text: portSelector.title
        font.pixelSize: 18
        font.bold: true
        horizontalAlignment: Text.AlignLeft
    }

    ColumnLayout {
        anchors.fill: parent
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 0

        Label {
            objectName: "portSelectorEmpty"
            Layout.fillWidth: true
            Layout.margins: 16
            visible: !portSelector.ports || portSelector.ports.count === 0
            text: "لا توجد منافذ متاحة"
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
        }

        ListView {
            id: portList
            objectName: "portSelectorList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            visible: count > 0
            clip: true
            focus: true
            keyNavigationEnabled: true
            model: portSelector.ports
            Accessible.role: Accessible.List
            Accessible.name: portSelector.title

            delegate: ItemDelegate {
                id: row

                required property int index
                required property string name
                required property string title
                required property string subtitle
                required property string accessibleName

                objectName: "portRow" + index
                width: ListView.view.width
                focus: ListView.isCurrentItem
                Accessible.name: accessibleName
                Accessible.onPressAction: row.clicked()
                onClicked: {
                    portSelector.reader.selectPortAsync(row.name).then(() => portSelector.close())
                }

                contentItem: RowLayout {
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.title
                            font.pixelSize: 15
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.subtitle
                            color: Theme.secondaryText
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    Icon {
                        name: "chevron_left"
                        size: 22
                    }
                }
            }
        }
    }
}
