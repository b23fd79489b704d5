import QtQuick
import QtQuick.Controls
import Tessel.Core

// A small icon button of the crop toolbar: 32 x 32 with a 16 px icon; its name is its tooltip.
ToolButton {
    id: button

    property string iconName
    property string label

    implicitWidth: 32
    implicitHeight: 32
    padding: 8
    icon.source: "qrc:/qt/qml/Tessel/assets/icons/" + iconName + ".svg"
    icon.width: 16
    icon.height: 16
    icon.color: Theme.mutedIcon
    Accessible.name: label
    Accessible.onPressAction: button.clicked()
    ToolTip.visible: hovered || visualFocus
    ToolTip.delay: 400
    ToolTip.text: label
}
